// The wire parser's throughput in bytes a second, against the line's fastest rate (921600 baud,
// 92,160 bytes a second) and against summing the same bytes (the least any reader of them does),
// measured in the same run. The stream is what a panel's session puts on the line and gets back:
// a readback, commands, a whole frame of 72 blocks with their answers, a loop-back pass. It is
// fed as the traffic log feeds it (whole writes and reads), a byte at a time (as a relay may pass
// it), through the traffic log's decoder (which also words every line) and through the share
// tracker.
//
//     nocta-parser-bench [--runs N]
#include "protocol/command_codes.h"
#include "protocol/wire_parser.h"
#include "service/share_tracker.h"
#include "support/bench_figures.h"
#include "traffic/traffic_decoder.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
#include <vector>

namespace {

using nocta::WireParser;
namespace cmd = nocta::cmd;

struct Step {
    bool pc;
    std::vector<std::uint8_t> bytes;
};

std::vector<Step> sessionStream() {
    std::vector<Step> s;
    const auto pc = [&](std::vector<std::uint8_t> b) { s.push_back({true, std::move(b)}); };
    const auto cam = [&](std::vector<std::uint8_t> b) { s.push_back({false, std::move(b)}); };
    pc({0xF2});
    pc({0x01});
    pc({0xF3});
    cam({0xFF, 5, 8, 2, 0, 1, 0x8A, 0x83, 0});
    for (const std::uint8_t code : {cmd::cmdExposure, cmd::cmdGain, cmd::cmdSharpness}) {
        pc({code});
        pc({0x05});
        pc({static_cast<std::uint8_t>(code + 5)});
    }
    pc({0xE6});
    pc({0x01});
    pc({0xE7});
    cam({cmd::frameStart});
    std::uint32_t seed = 12345;
    for (int b = 0; b < cmd::frameBlocks; ++b) {
        std::vector<std::uint8_t> block(cmd::blockBytes);
        unsigned sum = 0;
        for (int i = 0; i < cmd::blockPixels; ++i) {
            seed = seed * 1103515245u + 12345u;
            block[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(seed >> 16);
            sum += block[static_cast<std::size_t>(i)];
        }
        block.back() = static_cast<std::uint8_t>(sum);
        cam(std::move(block));
        pc({cmd::blkNext});
    }
    pc({cmd::reqLoopback});
    std::vector<std::uint8_t> frame(cmd::loopbackFrameBytes, 0x55);
    frame.back() = cmd::loopbackBlank;
    pc(frame);
    frame.insert(frame.begin(), cmd::loopbackEcho);
    cam(frame);
    return s;
}

std::size_t streamBytes(const std::vector<Step>& stream) {
    std::size_t n = 0;
    for (const Step& s : stream) {
        n += s.bytes.size();
    }
    return n;
}

volatile std::size_t sink = 0;  // keeps the work from being optimised away

// Bytes a second of `pass` over the stream: repeated until a run lasts at least 50 ms, then the
// median of `runs` such runs.
double rate(int runs, std::size_t bytesPerPass, const std::function<void()>& pass) {
    std::vector<double> perSecond;
    int passes = 1;
    for (;;) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < passes; ++i) {
            pass();
        }
        if (t.nsecsElapsed() >= 50'000'000 || passes > (1 << 20)) {
            break;
        }
        passes *= 2;
    }
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < passes; ++i) {
            pass();
        }
        const double seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
        perSecond.push_back(static_cast<double>(bytesPerPass) * passes / seconds);
    }
    return nocta::bench::median(perSecond);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 15;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr,
                         "usage: %s [--runs N]\n"
                         "Prints the wire parser's throughput (median of N runs, default 15)\n"
                         "against the line's fastest rate and against summing the same bytes.\n",
                         argv[0]);
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    constexpr double kLineRate = 921600.0 / 10.0;
    const std::vector<Step> stream = sessionStream();
    const std::size_t bytes = streamBytes(stream);
    std::printf("load average: %s\n", nocta::bench::loadLine().c_str());
    std::printf(
        "stream: %zu bytes (a readback, 3 commands, a frame of 72 blocks, a loop-back "
        "pass); median of %d runs\n\n",
        bytes, runs);

    const double reference = rate(runs, bytes, [&] {
        std::size_t sum = 0;
        for (const Step& s : stream) {
            sum = std::accumulate(s.bytes.begin(), s.bytes.end(), sum);
        }
        sink = sink + sum;
    });
    WireParser parser;
    const auto at = WireParser::Time{};
    const double whole = rate(runs, bytes, [&] {
        for (const Step& s : stream) {
            const auto events = s.pc ? parser.pc(s.bytes, at) : parser.camera(s.bytes, at);
            sink = sink + events.size();
        }
    });
    const double single = rate(runs, bytes, [&] {
        for (const Step& s : stream) {
            for (std::size_t i = 0; i < s.bytes.size(); ++i) {
                const std::span<const std::uint8_t> one(&s.bytes[i], 1);
                sink = sink + (s.pc ? parser.pc(one, at) : parser.camera(one, at)).size();
            }
        }
    });
    nocta::TrafficDecoder decoder;
    const double logged = rate(runs, bytes, [&] {
        for (const Step& s : stream) {
            const auto line = s.pc ? decoder.wrote(s.bytes, static_cast<int>(s.bytes.size()), true)
                                   : decoder.read(s.bytes, static_cast<int>(s.bytes.size()), true);
            sink = sink + static_cast<std::size_t>(line.meaning.size());
        }
    });
    nocta::ShareTracker tracker;
    const nocta::ShareTracker::Clock::time_point now{};
    const double tracked = rate(runs, bytes, [&] {
        for (const Step& s : stream) {
            if (s.pc) {
                tracker.clientBytes(s.bytes, now);
            } else {
                tracker.lineBytes(s.bytes, now);
            }
            sink = sink + (tracker.takeAnswered() ? 1 : 0);
        }
    });

    const auto row = [&](const char* what, double perSecond) {
        std::printf("%-46s %9.1f MB/s  %8.0f x the line  %5.2f x summing\n", what, perSecond / 1e6,
                    perSecond / kLineRate, nocta::bench::ratio(perSecond, reference));
    };
    row("summing the bytes (reference)", reference);
    row("parser, whole writes and reads", whole);
    row("parser, a byte at a time", single);
    row("traffic log's decoder (parser and words)", logged);
    row("share tracker", tracked);
    std::printf("\nthe line at 921600 baud: %.0f bytes/s; goal: the parser >= 1000 x that\n",
                kLineRate);
    std::printf("load average: %s\n", nocta::bench::loadLine().c_str());
    return 0;
}
