// The line over the network against the line on the local pseudo-terminal, side by side in one
// run: the panel's session downloads frames from one paced virtual camera (bytes at the line's
// own rate), now through its pty directly and now through the real ser2net in front of that
// pty, over RFC 2217 and over raw TCP (set up as doc/site.md says, with ser2net's defaults, and
// packing for 50 to 100 ms as hardware servers do); and it reads the settings back the same
// ways. The runs alternate, so a busy spell of the machine falls on every column alike. Times
// are medians; the load is printed. Figures only; nothing here is a pass or fail.
//
// Usage: nocta-network-bench [--speeds 921600,115200,9600] [--runs N] [--readbacks N]
// (a frame takes about 4 minutes on the line at 9600 baud, per way and run).
#include "capture/frame_image.h"
#include "support/bench_figures.h"
#include "support/bench_help.h"
#include "support/bench_options.h"
#include "support/line_runs.h"
#include "support/paced_camera.h"
#include "support/ser2net_server.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using nocta::bench::median;
using nocta::bench::ratio;
using nocta::test::Ser2netServer;

// One way to a camera, a column of the table: a paced virtual camera of its own at the bench's
// speed (two processes must not share one pty: each serial server locks it while it serves, and
// lets go a moment after the connection closes), reached through its pty or through ser2net.
class Way {
public:
    enum Kind { Local, Rfc2217, Rfc2217Defaults, Rfc2217Packing, RawTcp };
    // `suffix` follows the server's port name: "?gap=20" reads as a local port does.
    Way(const char* name, Kind kind, int baud, QString suffix = {})
        : name_(name), kind_(kind), baud_(baud), suffix_(std::move(suffix)), camera_(baud) {}

    const char* name() const { return name_; }

    bool start() {
        if (!camera_.start()) {
            return false;
        }
        device_ = camera_.device();
        if (kind_ == Local) {
            return true;
        }
        // As doc/site.md sets ser2net up, once with ser2net's defaults, and once packing.
        if (kind_ == Rfc2217Packing) {
            server_.setPacking(50, 100);
        }
        if (!server_.start(device_,
                           kind_ == RawTcp ? Ser2netServer::RawTcp : Ser2netServer::Rfc2217,
                           kind_ == Rfc2217 || kind_ == RawTcp, baud_)) {
            std::fprintf(stderr, "network_bench: %s\n", server_.error().toUtf8().constData());
            return false;
        }
        device_ = server_.url() + suffix_;
        return true;
    }

    // One frame, in seconds, and the blocks asked for again; nothing when it did not come whole
    // (failure() then says why).
    std::optional<std::pair<double, int>> download() {
        return nocta::bench::timeFrame(device_, baud_,
                                       (std::string("network_bench: ") + name_).c_str(), &failure_);
    }
    const std::string& failure() const { return failure_; }

    // Readbacks on one open port, each in milliseconds.
    std::vector<double> readbacks(int n) { return nocta::bench::timeReadbacks(device_, baud_, n); }

private:
    const char* name_;
    Kind kind_;
    int baud_;
    QString suffix_;
    QString device_;
    std::string failure_;
    nocta::bench::PacedCamera camera_;
    Ser2netServer server_;
};

}  // namespace

int main(int argc, char** argv) {
    if (nocta::bench::helpAsked(argc, argv,
                                nocta::bench::lineBenchUsage("nocta-network-bench").c_str())) {
        return 0;
    }
    QCoreApplication app(argc, argv);
    const auto options = nocta::bench::lineBenchOptions(argc, argv, "nocta-network-bench");
    if (!options) {
        return 2;
    }
    const auto& [speeds, runs, readbackRuns] = *options;
    std::printf("ser2net %s; load before: %s\n", qPrintable(Ser2netServer::program()),
                nocta::bench::loadLine().c_str());
    for (const int baud : speeds) {
        std::vector<std::unique_ptr<Way>> ways;
        ways.push_back(std::make_unique<Way>("local pty", Way::Local, baud));
        ways.push_back(std::make_unique<Way>("rfc2217://", Way::Rfc2217, baud));
        ways.push_back(
            std::make_unique<Way>("rfc2217://, ser2net defaults", Way::Rfc2217Defaults, baud));
        ways.push_back(
            std::make_unique<Way>("rfc2217://, packing 50-100 ms", Way::Rfc2217Packing, baud));
        ways.push_back(std::make_unique<Way>("rfc2217://, packing, ?gap=20", Way::Rfc2217Packing,
                                             baud, QStringLiteral("?gap=20")));
        ways.push_back(std::make_unique<Way>("tcp://", Way::RawTcp, baud));
        for (auto& way : ways) {
            if (!way->start()) {
                return 1;
            }
        }
        std::vector<std::vector<double>> frames(ways.size());
        std::vector<int> resends(ways.size());
        std::vector<std::vector<double>> replies(ways.size());
        for (int r = 0; r < runs; ++r) {
            for (std::size_t w = 0; w < ways.size(); ++w) {
                if (const auto frame = ways[w]->download()) {
                    frames[w].push_back(frame->first);
                    resends[w] += frame->second;
                }
            }
        }
        for (std::size_t w = 0; w < ways.size(); ++w) {
            replies[w] = ways[w]->readbacks(readbackRuns);
        }
        const double line = (1.0 + nocta::kFrameBlocks * nocta::kBlockBytes) * 10.0 / baud;
        std::printf("\n%d baud, paced; the camera's bytes alone take %.3f s on the line\n", baud,
                    line);
        std::printf("  %-30s %10s %8s %8s %8s %14s %8s\n", "way", "frame (s)", "/local", "frames",
                    "resends", "readback (ms)", "/local");
        const double localFrame = median(frames[0]);
        const double localReply = median(replies[0]);
        for (std::size_t w = 0; w < ways.size(); ++w) {
            const double frame = median(frames[w]);
            const double reply = median(replies[w]);
            // A way with no frame at all has no time: it says that it failed, and why.
            if (frames[w].empty()) {
                std::printf("  %-30s %10s %8s %5zu/%-2d %8s", ways[w]->name(), "failed", "-",
                            frames[w].size(), runs, "-");
            } else {
                std::printf("  %-30s %10.3f %8.4f %5zu/%-2d %8d", ways[w]->name(), frame,
                            ratio(frame, localFrame), frames[w].size(), runs, resends[w]);
            }
            if (replies[w].empty()) {
                std::printf(" %14s %8s", "failed", "-");
            } else {
                std::printf(" %14.2f %8.3f", reply, ratio(reply, localReply));
            }
            if (frames[w].size() < static_cast<std::size_t>(runs)) {
                std::printf("  (frame: %s)", ways[w]->failure().c_str());
            }
            if (replies[w].size() < static_cast<std::size_t>(readbackRuns)) {
                std::printf("  (readbacks: %zu of %d answered)", replies[w].size(), readbackRuns);
            }
            std::printf("\n");
        }
    }
    std::printf("\nload after: %s\n", nocta::bench::loadLine().c_str());
    return 0;
}
