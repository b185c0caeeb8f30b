// Frame downloads from the virtual camera over a pty, with a plain termios client:
//  - unpaced: how many frames a second the camera can serve;
//  - paced at 921600 and 115200 baud: one frame's time next to the line's own time for its
//    bytes, 72 x 3009 + 1 bytes at 10 bits each.
// Usage: camsim_bench [--frames N] [--no-paced]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "camsim/wire_codes.h"
#include "slave_line.h"
#include "support/bench_figures.h"
#include "support/bench_help.h"
#include "support/paced_camera.h"

namespace {

using namespace nocta::camsim;
using nocta::camsim::test::Bytes;
using nocta::camsim::test::SlaveLine;
using Seconds = std::chrono::duration<double>;

constexpr std::size_t kFrameBytes = kBlockCount * (kBlockPixels + 1) + 1;

// One whole download as the panel runs it, minus its pacing: request, start byte, 72 blocks
// each answered at once. Returns false when a byte is missing or a sum is wrong.
bool downloadFrame(SlaveLine& line) {
    line.send({reqReadFrame, 0x01, 0xE7});
    const Bytes start = line.read(1);
    if (start.size() != 1 || start[0] != kFrameStart) {
        return false;
    }
    for (int k = 0; k < kBlockCount; ++k) {
        const Bytes block = line.read(kBlockPixels + 1);
        if (block.size() != kBlockPixels + 1) {
            return false;
        }
        unsigned sum = 0;
        for (int i = 0; i < kBlockPixels; ++i) {
            sum += block[static_cast<std::size_t>(i)];
        }
        if (static_cast<std::uint8_t>(sum) != block.back()) {
            return false;
        }
        line.send({blkNext});
    }
    return true;
}

struct Run {
    bool ok = false;
    double seconds = 0;
};

Run timeFrames(int baud, bool paced, int frames) {
    using nocta::bench::PacedCamera;
    PacedCamera camera(baud, {}, paced ? PacedCamera::Pacing::Line : PacedCamera::Pacing::None);
    if (!camera.start()) {
        return {};
    }
    SlaveLine line(camera.camera().slavePath(), baud);
    if (!line.isOpen() || !downloadFrame(line)) {  // one to warm up
        return {};
    }
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        if (!downloadFrame(line)) {
            return {};
        }
    }
    return {true, Seconds(std::chrono::steady_clock::now() - started).count()};
}

}  // namespace

constexpr const char* kUsage = "usage: camsim_bench [--frames N] [--no-paced]\n";

int main(int argc, char** argv) {
    if (nocta::bench::helpAsked(argc, argv, kUsage)) {
        return 0;
    }
    int frames = 50;
    bool paced = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--no-paced") == 0) {
            paced = false;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }

    std::printf("load average: %s\n", nocta::bench::loadLine().c_str());
    const Run fast = timeFrames(921600, false, frames);
    if (!fast.ok) {
        std::fprintf(stderr, "camsim_bench: unpaced download failed\n");
        return 1;
    }
    std::printf("unpaced: %d frames in %.3f s: %.1f frames/s, %.1f MB/s\n", frames, fast.seconds,
                frames / fast.seconds,
                frames * static_cast<double>(kFrameBytes) / fast.seconds / 1e6);

    if (paced) {
        for (const int baud : {921600, 115200}) {
            const Run run = timeFrames(baud, true, 1);
            if (!run.ok) {
                std::fprintf(stderr, "camsim_bench: paced download at %d failed\n", baud);
                return 1;
            }
            const double line = static_cast<double>(kFrameBytes) * 10.0 / baud;
            std::printf(
                "paced at %6d baud: one frame %.3f s, line time %.3f s (%zu bytes), ratio %.4f\n",
                baud, run.seconds, line, kFrameBytes, nocta::bench::ratio(run.seconds, line));
        }
    }
    return 0;
}
