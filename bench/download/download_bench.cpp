// Frame downloads from the virtual camera, side by side in one run:
//   - the panel: the real main window's "Загрузить кадр" button, start to file;
//   - a minimal client on an identical camera: plain termios, read a block, add it up, answer;
//   - the line's own time for the camera's bytes, 1 + 72 x 3009 at 10 bits each.
// Paced at line rate at each speed asked for, with RS-485 off and on, and unpaced over the pty.
// Times are medians. Each side is timed twice: whole (press to return; the client's request goes
// in one write, the panel's keeps its two 10 ms pauses) and at the camera (from the request's
// last byte to the last answer arriving), which is what the line and the turnarounds decide.
// Figures only; nothing here is a pass or fail. The machine may be shared: the load is printed.
//
// Usage: nocta-download-bench [--speeds 921600,460800,115200] [--runs N] [--unpaced-runs N]
//                             [--no-paced] [--no-unpaced] [--no-rs485]
//        nocta-download-bench --stall [--speeds ...] [--pauses 60,100,...] [--runs N]
//                      (one pause in block 5 of each length, and a block whose bytes are lost
//                      on the line, against a frame without them; speeds 921600,115200 unless
//                      given)
//        nocta-download-bench --memory   (resident memory: idle, after 10, 100, 1000 frames)
#include "app/program_windows.h"
#include "camsim/wire_codes.h"
#include "capture/frame_image.h"
#include "session/line_session.h"
#include "slave_line.h"
#include "support/bench_figures.h"
#include "support/bench_help.h"
#include "support/bench_options.h"
#include "support/paced_camera.h"
#include "support/wait.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace nocta::camsim;
using nocta::bench::median;
using nocta::bench::PacedCamera;
using nocta::bench::ratio;
using nocta::camsim::test::Bytes;
using nocta::camsim::test::SlaveLine;
using Seconds = std::chrono::duration<double>;
using Clock = std::chrono::steady_clock;

// The panel gives a frame up after this many resends.
constexpr int kRetryLimit = 20;
constexpr std::size_t kFrameBytes = 1 + kBlockCount * (kBlockPixels + 1);

double lineSeconds(int baud) {
    return static_cast<double>(kFrameBytes) * 10.0 / baud;
}

// One download's two times.
struct Timing {
    double whole = 0;    // the client's or the panel's own start to end
    double camera = 0;   // the request's last byte to the last answer, as the camera saw them
    double lead = 0;     // start to the request's first byte at the camera
    double request = 0;  // the request's first byte to its last, at the camera
    double tail = 0;     // the last answer at the camera to the end
    int retries = 0;     // blocks the panel asked for again (read short on a starved machine)
};

struct Series {
    std::vector<double> whole;
    std::vector<double> camera;
    std::vector<double> lead;
    std::vector<double> request;
    std::vector<double> tail;
    int retries = 0;
    int runsRetried = 0;
    void add(const Timing& t) {
        whole.push_back(t.whole);
        camera.push_back(t.camera);
        lead.push_back(t.lead);
        request.push_back(t.request);
        tail.push_back(t.tail);
        retries += t.retries;
        runsRetried += t.retries > 0 ? 1 : 0;
    }
};

// The last download as the camera saw it: the request's first and last byte and the last block
// answer. Nothing when the record does not hold a whole download: 72 accepts, and any number of
// resend requests among them.
struct CameraView {
    Clock::time_point requestFirst;
    Clock::time_point requestLast;
    Clock::time_point lastAnswer;
};

std::optional<CameraView> cameraView(const std::vector<ReceivedByte>& received) {
    for (std::size_t i = received.size(); i >= 3; --i) {
        // Bytes i - 3 to i - 1 would be the request; every byte after it an answer.
        if (received[i - 3].value == reqReadFrame && received[i - 2].value == 0x01 &&
            received[i - 1].value == 0xE7) {
            const auto accepts =
                std::count_if(received.begin() + static_cast<long>(i), received.end(),
                              [](const ReceivedByte& r) { return r.value == blkNext; });
            if (accepts != kBlockCount) {
                return std::nullopt;
            }
            return CameraView{received[i - 3].time, received[i - 1].time, received.back().time};
        }
    }
    return std::nullopt;
}

// Times one download run by `download` between t0 and its return, against the camera's record.
template <typename Download>
std::optional<Timing> timeDownload(CameraHost& camera, Download download) {
    camera.clearRecords();
    const auto t0 = Clock::now();
    std::optional<int> retries = download();
    const auto t1 = Clock::now();
    if (!retries) {
        return std::nullopt;
    }
    // The camera records the last answer on its own thread, just after it was written.
    std::optional<CameraView> view;
    nocta::test::waitUntil([&] { return (view = cameraView(camera.received())).has_value(); },
                           1000);
    if (!view) {
        const auto received = camera.received();
        const auto answers =
            std::count_if(received.begin(), received.end(),
                          [](const ReceivedByte& r) { return r.value == blkNext; });
        std::fprintf(stderr,
                     "download_bench: the camera's record does not show one request and 72 "
                     "answers: %zu bytes, %td answers of next\n",
                     received.size(), answers);
        return std::nullopt;
    }
    Timing t;
    t.whole = Seconds(t1 - t0).count();
    t.camera = Seconds(view->lastAnswer - view->requestLast).count();
    t.lead = Seconds(view->requestFirst - t0).count();
    t.request = Seconds(view->requestLast - view->requestFirst).count();
    t.tail = Seconds(t1 - view->lastAnswer).count();
    t.retries = *retries;
    return t;
}

// The bench's camera at `baud`, paced at the line's rate or not.
PacedCamera::Pacing pacing(bool paced) {
    return paced ? PacedCamera::Pacing::Line : PacedCamera::Pacing::None;
}

// The minimal client: request in one write, then read, add up and answer each block.
class MinimalClient {
public:
    MinimalClient(int baud, bool paced) : camera_(baud, {}, pacing(paced)), baud_(baud) {}

    bool start() {
        if (!camera_.start()) {
            return false;
        }
        line_ = std::make_unique<SlaveLine>(camera_.camera().slavePath(), baud_);
        return line_->isOpen();
    }

    std::optional<Timing> download() {
        return timeDownload(camera_.camera(), [this]() -> std::optional<int> {
            if (!transfer()) {
                return std::nullopt;
            }
            return 0;
        });
    }

private:
    bool transfer() {
        line_->send({reqReadFrame, 0x01, 0xE7});
        const Bytes start = line_->read(1);
        if (start.size() != 1 || start[0] != kFrameStart) {
            return false;
        }
        for (int k = 0; k < kBlockCount; ++k) {
            const Bytes block = line_->read(kBlockPixels + 1);
            if (block.size() != kBlockPixels + 1) {
                return false;
            }
            if (!nocta::blockSumGood(std::span<const std::uint8_t, nocta::kBlockBytes>(
                    block.data(), nocta::kBlockBytes))) {
                return false;
            }
            line_->send({blkNext});
        }
        return true;
    }

    PacedCamera camera_;
    int baud_;
    std::unique_ptr<SlaveLine> line_;
};

// The whole program in a fresh directory whose COM1 leads to its own camera.
class Panel {
public:
    Panel(int baud, bool paced) : camera_(baud, {}, pacing(paced)) {}
    ~Panel() {
        windows_.reset();
        QDir::setCurrent(home_);
    }
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    bool start() {
        camera_.setLog([this](const std::string& line) {
            const std::lock_guard lock(logMutex_);
            log_.push_back(line);
            if (log_.size() > 60) {
                log_.erase(log_.begin());
            }
        });
        if (!camera_.startForPanel()) {  // the frame files go to its directory
            return false;
        }
        windows_ = std::make_unique<nocta::NoctaWindows>(nocta::defaultServices());
        // Connected once the start-up readback has armed the send cycle.
        auto* outTimer = windows_->form1.findChild<QTimer*>("OutTimer");
        return nocta::test::waitUntil([&] { return outTimer->isActive(); }, 10000);
    }

    void setRs485(bool on) { windows_->form1.session().RS485Mode = on ? 1 : 0; }
    // The camera's faults from its next exchange on.
    void setFaults(const FaultPlan& faults) { camera_.camera().setFaults(faults); }

    std::optional<Timing> download() {
        return timeDownload(camera_.camera(), [this]() -> std::optional<int> {
            windows_->form1.findChild<QPushButton*>("Button5")->click();  // file included
            const QString status = windows_->form1.findChild<QLabel*>("COMLabel")->text();
            // A block read short on a starved machine is asked for again: the frame is whole,
            // unless the resends ran out.
            const bool retried = status.startsWith(QStringLiteral("Retry="));
            if (retried && status.mid(6).toInt() < kRetryLimit) {
                return status.mid(6).toInt();
            }
            if (retried || !status.startsWith(QStringLiteral(" Speed="))) {
                std::fprintf(stderr, "download_bench: the panel ended with \"%s\"; camera:\n",
                             status.toUtf8().constData());
                const std::lock_guard lock(logMutex_);
                for (const auto& line : log_) {
                    std::fprintf(stderr, "  %s\n", line.c_str());
                }
                return std::nullopt;
            }
            return 0;
        });
    }

    // The mean of `n` pauses of 1 ms on the panel's own link: the RS-485 hold.
    double meanHold(int n) {
        nocta::TSerialLink* link = windows_->form1.session().link();
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            link->Pause(1);
        }
        return Seconds(std::chrono::steady_clock::now() - t0).count() / n;
    }

private:
    QString home_ = QDir::currentPath();
    std::mutex logMutex_;
    std::vector<std::string> log_;  // the camera's last lines, for a failed download
    PacedCamera camera_;
    std::unique_ptr<nocta::NoctaWindows> windows_;
};

void printRow(const char* what, const Series& s, double line, const Series* client) {
    const double whole = median(s.whole);
    const double camera = median(s.camera);
    std::printf("  %-18s whole %7.4f s (/line %.4f)  at camera %7.4f s (/line %.4f)", what, whole,
                ratio(whole, line), camera, ratio(camera, line));
    if (client != nullptr) {
        std::printf("  /client: whole %.4f, at camera %.4f", ratio(whole, median(client->whole)),
                    ratio(camera, median(client->camera)));
    }
    std::printf("  n=%zu", s.camera.size());
    if (s.retries > 0) {
        std::printf(", %d resends in %d runs", s.retries, s.runsRetried);
    }
    std::printf("\n");
    if (client != nullptr) {
        std::printf(
            "  %-18s outside the transfer: to the request %.1f ms, the request %.1f ms, "
            "after the last answer %.1f ms\n",
            "", median(s.lead) * 1000, median(s.request) * 1000, median(s.tail) * 1000);
    }
}

bool paced(int baud, int runs, bool rs485) {
    MinimalClient client(baud, true);
    Panel panel(baud, true);
    if (!client.start() || !panel.start()) {
        std::fprintf(stderr, "download_bench: cannot start at %d baud\n", baud);
        return false;
    }
    Series clientRuns;
    Series panelRuns;
    Series panel485Runs;
    int failed = 0;
    // Taken in turns, so that a change in the machine's load falls on every side alike.
    for (int run = 0; run < runs; ++run) {
        const auto c = client.download();
        panel.setRs485(false);
        const auto p = panel.download();
        std::optional<Timing> p485;
        if (rs485) {
            panel.setRs485(true);
            p485 = panel.download();
        }
        // A failed download (a starved machine can miss a time-out) is told and left out.
        if (!c || !p || (rs485 && !p485)) {
            std::fprintf(stderr, "download_bench: run %d at %d baud failed (%s), left out\n",
                         run + 1, baud,
                         !c   ? "minimal client"
                         : !p ? "panel"
                              : "panel with RS-485");
            ++failed;
            continue;
        }
        clientRuns.add(*c);
        panelRuns.add(*p);
        if (p485) {
            panel485Runs.add(*p485);
        }
    }
    if (clientRuns.camera.empty()) {
        return false;
    }
    const double line = lineSeconds(baud);
    std::printf("paced at %d baud: line time %.4f s (%zu bytes), load %s, failed runs %d\n", baud,
                line, kFrameBytes, nocta::bench::loadLine().c_str(), failed);
    printRow("minimal client", clientRuns, line, nullptr);
    printRow("panel, RS-485 off", panelRuns, line, &clientRuns);
    if (rs485) {
        printRow("panel, RS-485 on", panel485Runs, line, &clientRuns);
        const double hold = panel.meanHold(200);
        const double block = (kBlockPixels + 1) * 10.0 / baud;
        std::printf(
            "  RS-485 on minus off: whole %+.4f s, at camera %+.4f s. The hold, Pause(1), "
            "takes %.3f ms: x 72 answers = %.4f s, x 3 request bytes = %.4f s.\n"
            "  An answer's hold runs while the next block (%.2f ms on the line) comes in, "
            "so it delays the frame only by what hold + paint + pump exceed a block.\n",
            median(panel485Runs.whole) - median(panelRuns.whole),
            median(panel485Runs.camera) - median(panelRuns.camera), hold * 1000, hold * kBlockCount,
            hold * 3, block * 1000);
    }
    return true;
}

// Pauses of each length in block 5 (one per frame), a block whose bytes are lost on the line, and
// a frame without either, all paced and taken in turns on two cameras (one plain, one told its
// fault before each frame): what each costs against what it cannot help costing. A pause costs
// at least itself and one block's line time (the block is sent again); lost bytes cost the
// block once more.
bool stalled(int baud, int runs, const std::vector<int>& pauses) {
    Panel plain(baud, true);
    Panel faulty(baud, true);
    if (!plain.start() || !faulty.start()) {
        std::fprintf(stderr, "download_bench: cannot start at %d baud\n", baud);
        return false;
    }
    struct Fault {
        std::string name;
        FaultPlan plan;
        double floor = 0;  // what the fault cannot help costing, in seconds
        Series runs;
    };
    const double block = (kBlockPixels + 1) * 10.0 / baud;
    std::vector<Fault> faults;
    for (const int ms : pauses) {
        FaultPlan plan;
        plan.pace = true;
        plan.stalls = {StallFault{5, ms}};
        faults.push_back({"pause " + std::to_string(ms) + " ms", plan, ms / 1000.0 + block, {}});
    }
    FaultPlan lost;
    lost.pace = true;
    lost.shortBlock = BlockFault{5, false};
    faults.push_back({"short block", lost, block, {}});

    Series plainRuns;
    int failed = 0;
    for (int run = 0; run < runs; ++run) {
        const auto a = plain.download();
        if (!a) {
            ++failed;
            continue;
        }
        plainRuns.add(*a);
        for (Fault& f : faults) {
            faulty.setFaults(f.plan);
            if (const auto b = faulty.download()) {
                f.runs.add(*b);
            } else {
                ++failed;
            }
        }
    }
    if (plainRuns.whole.empty()) {
        return false;
    }
    const double line = lineSeconds(baud);
    std::printf("faults in block 5, paced at %d baud: one block %.1f ms, load %s, failed runs %d\n",
                baud, block * 1000, nocta::bench::loadLine().c_str(), failed);
    printRow("panel, no fault", plainRuns, line, nullptr);
    for (const Fault& f : faults) {
        if (f.runs.whole.empty()) {
            continue;
        }
        const double whole = median(f.runs.whole) - median(plainRuns.whole);
        const double camera = median(f.runs.camera) - median(plainRuns.camera);
        std::printf(
            "  %-14s cost whole %+.4f s, at camera %+.4f s, against %.4f s (%s): %.3fx, "
            "%.3fx; %.2f resends a frame, n=%zu\n",
            f.name.c_str(), whole, camera, f.floor,
            f.name == "short block" ? "one block" : "the pause and one block",
            ratio(whole, f.floor), ratio(camera, f.floor),
            static_cast<double>(f.runs.retries) / static_cast<double>(f.runs.whole.size()),
            f.runs.whole.size());
    }
    return true;
}

bool unpaced(int runs) {
    constexpr int kBaud = 921600;  // the pty ignores it without pacing
    MinimalClient client(kBaud, false);
    Panel panel(kBaud, false);
    if (!client.start() || !panel.start()) {
        std::fprintf(stderr, "download_bench: cannot start unpaced\n");
        return false;
    }
    const std::string before = nocta::bench::loadLine();
    Series clientRuns;
    Series panelRuns;
    for (int run = 0; run < runs; ++run) {
        const auto c = client.download();
        const auto p = panel.download();
        if (!c || !p) {
            std::fprintf(stderr, "download_bench: an unpaced download failed\n");
            return false;
        }
        clientRuns.add(*c);
        panelRuns.add(*p);
    }
    std::printf("unpaced over the pty: load %s before, %s after\n", before.c_str(),
                nocta::bench::loadLine().c_str());
    printRow("minimal client", clientRuns, lineSeconds(kBaud), nullptr);
    printRow("panel, RS-485 off", panelRuns, lineSeconds(kBaud), &clientRuns);
    return true;
}

// A line of /proc/self/status, in kB.
long statusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(status, line)) {
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') {
            return std::atol(line.c_str() + n + 1);
        }
    }
    return -1;
}

bool memory() {
    Panel panel(921600, false);
    if (!panel.start()) {
        return false;
    }
    std::printf(
        "memory (this process: panel and its virtual camera): idle VmRSS %ld kB, VmHWM "
        "%ld kB\n",
        statusKb("VmRSS"), statusKb("VmHWM"));
    // Growth that goes on after the first downloads would be a leak, not a working set.
    int done = 0;
    for (const int upTo : {10, 100, 1000}) {
        for (; done < upTo; ++done) {
            if (!panel.download()) {
                return false;
            }
        }
        std::printf("  after %4d downloads VmRSS %ld kB, VmHWM %ld kB\n", done, statusKb("VmRSS"),
                    statusKb("VmHWM"));
        std::fflush(stdout);
    }
    return true;
}

// The offscreen platform cannot raise a window and says so at every first download; the rest
// of Qt's messages still reach stderr.
QtMessageHandler qtHandler = nullptr;

void quietRaise(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QStringLiteral("does not support raise()"))) {
        return;
    }
    if (qtHandler != nullptr) {
        qtHandler(type, context, text);
    } else {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
}

constexpr const char* kUsage =
    "usage: nocta-download-bench [--speeds B1,B2,...] [--runs N] [--unpaced-runs N]\n"
    "                            [--no-paced] [--no-unpaced] [--no-rs485]\n"
    "       nocta-download-bench --stall [--speeds B1,B2,...] [--pauses MS,...]\n"
    "                            [--runs N]\n"
    "       nocta-download-bench --memory\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (nocta::bench::helpAsked(argc, argv, kUsage)) {
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qtHandler = qInstallMessageHandler(quietRaise);
    QApplication app(argc, argv);

    std::vector<int> speeds{921600, 460800, 115200};
    int runs = 3;
    int unpacedRuns = 9;
    bool doPaced = true;
    bool doUnpaced = true;
    bool rs485 = true;
    bool stall = false;
    bool speedsGiven = false;
    std::vector<int> pauses{60, 100, 300, 1000};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--speeds" && hasValue) {
            speeds = nocta::bench::parseSpeeds(argv[++i]);
            if (speeds.empty()) {
                return usage();
            }
            speedsGiven = true;
        } else if (arg == "--pauses" && hasValue) {
            pauses.clear();
            for (const QString& ms : QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(','))) {
                bool ok = false;
                const int v = ms.toInt(&ok);
                if (!ok || v < 1 || v > 60'000) {
                    return usage();
                }
                pauses.push_back(v);
            }
        } else if (arg == "--runs" && hasValue) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--unpaced-runs" && hasValue) {
            unpacedRuns = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--no-paced") {
            doPaced = false;
        } else if (arg == "--no-unpaced") {
            doUnpaced = false;
        } else if (arg == "--no-rs485") {
            rs485 = false;
        } else if (arg == "--stall") {
            stall = true;
        } else if (arg == "--memory") {
            return memory() ? 0 : 1;
        } else {
            return usage();
        }
    }

    std::printf("load at start %s (1, 5, 15 minutes; figures below are medians)\n",
                nocta::bench::loadLine().c_str());
    if (stall) {
        if (!speedsGiven) {
            speeds = {921600, 115200};
        }
        for (const int baud : speeds) {
            if (!stalled(baud, runs, pauses)) {
                return 1;
            }
        }
        return 0;
    }
    if (doPaced) {
        for (const int baud : speeds) {
            if (!paced(baud, runs, rs485)) {
                return 1;
            }
        }
    }
    if (doUnpaced && !unpaced(unpacedRuns)) {
        return 1;
    }
    return 0;
}
