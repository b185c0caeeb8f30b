// Prints how long the panel takes, against the virtual camera on a pseudo-terminal with the
// camera's bytes paced at the line's rate:
//   - from program start (the windows created) to the end of the first settings readback;
//   - from a control change to the last byte of its command reaching the camera.
// Times are medians; the load is printed. Figures only; nothing here is a pass or fail.
#include "app/program_windows.h"
#include "support/bench_figures.h"
#include "support/bench_help.h"
#include "support/line_floor.h"
#include "support/paced_camera.h"
#include "support/wait.h"

#include <QApplication>
#include <QDir>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// `bound` is the least the line lets it take ("floor"), or what it must stay within ("bound"),
// printed with its parts.
void report(const char* what, std::vector<double> ms, const nocta::bench::LineFloor& bound,
            const char* kind) {
    const auto [least, most] = std::minmax_element(ms.begin(), ms.end());
    const double median = nocta::bench::median(ms);
    std::printf("%s: median %.1f ms, min %.1f, max %.1f over %zu runs; %.3f x the %s\n", what,
                median, *least, *most, ms.size(), nocta::bench::ratio(median, bound.ms()), kind);
    std::printf("    %s %s\n", kind, bound.parts().c_str());
}

// One run of the program in a fresh directory whose COM1 leads to a fresh camera at 9600.
struct Rig {
    nocta::bench::PacedCamera camera{9600};
    std::unique_ptr<nocta::NoctaWindows> windows;

    bool prepare() { return camera.startForPanel(); }
    QTimer* outTimer() { return windows->form1.findChild<QTimer*>("OutTimer"); }
};

}  // namespace

int main(int argc, char** argv) {
    if (int status = 0; nocta::bench::endsBeforeRunning(
            argc, argv,
            "usage: nocta-panel-bench   (no options: the panel's start-up readback, a control's "
            "command and the line test at 9600 baud)\n",
            status)) {
        return status;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString home = QDir::currentPath();
    std::printf("load average: %s\n", nocta::bench::loadLine().c_str());
    const double pauseMs = nocta::bench::measuredPauseMs();
    std::printf("the link's pause of more than 10 ms: %.3f ms on average now\n", pauseMs);

    std::vector<double> startUp;
    for (int run = 0; run < 10; ++run) {
        Rig rig;
        if (!rig.prepare()) {
            return 1;
        }
        const auto t0 = Clock::now();
        rig.windows = std::make_unique<nocta::NoctaWindows>(nocta::defaultServices());
        if (!nocta::test::waitUntil([&] { return rig.outTimer()->isActive(); })) {
            std::fprintf(stderr, "no readback\n");
            return 1;
        }
        startUp.push_back(Ms(Clock::now() - t0).count());
        rig.windows.reset();
        QDir::setCurrent(home);
    }
    // The open timer, then the opener and the parameter each followed by a pause, and the
    // nine-byte reply on the line.
    nocta::bench::LineFloor startFloor;
    startFloor.waitsMs = 300;
    startFloor.pauses = 2;
    startFloor.pauseMs = pauseMs;
    startFloor.cameraBytes = 9;
    startFloor.pcBytes = 3;
    report("start to end of first readback", startUp, startFloor, "floor");

    Rig rig;
    if (!rig.prepare()) {
        return 1;
    }
    rig.windows = std::make_unique<nocta::NoctaWindows>(nocta::defaultServices());
    nocta::test::waitUntil([&] { return rig.outTimer()->isActive(); });
    auto* exposure = rig.windows->form1.findChild<QSlider*>("TrackBar6");
    std::mt19937 random(12345);  // changes fall at every phase of the send tick
    std::vector<double> latency;
    for (int run = 0; run < 20; ++run) {
        const int pause = std::uniform_int_distribution<int>(0, 149)(random);
        nocta::test::waitUntil([] { return false; }, pause);
        const auto taken = rig.camera.camera().accepted().size();
        const auto t0 = Clock::now();
        exposure->setValue(1 + run % 15);
        if (!nocta::test::waitUntil(
                [&] { return rig.camera.camera().accepted().size() > taken; })) {
            std::fprintf(stderr, "command not taken\n");
            return 1;
        }
        latency.push_back(Ms(rig.camera.camera().received().back().time - t0).count());
    }
    // At most a tick's period until the send cycle takes it, then the code and the parameter each
    // followed by a pause before the checksum leaves.
    nocta::bench::LineFloor tickBound;
    tickBound.waitsMs = 150;
    tickBound.pauses = 2;
    tickBound.pauseMs = pauseMs;
    tickBound.pcBytes = 3;
    report("control change to last byte at the camera", latency, tickBound, "bound");

    // The C key's line test with the camera echoing at 9600: three passes of 500 + 50 + 500 ms
    // of sleeps around the opener and 753 bytes out, and the camera's 754 back at the line's
    // rate.
    auto* slider = rig.windows->form1.findChild<QSlider*>("TrackBar6");
    std::vector<double> loopback;
    for (int run = 0; run < 3; ++run) {
        const auto t0 = Clock::now();
        QTest::sendKeyEvent(QTest::Click, slider, Qt::Key_C, QStringLiteral("C"), Qt::NoModifier);
        loopback.push_back(Ms(Clock::now() - t0).count());
    }
    nocta::bench::LineFloor testFloor;
    testFloor.waitsMs = 3 * 1050;
    testFloor.cameraBytes = 3 * 754;
    testFloor.pcBytes = 3 * 754;
    report("line loop-back test", loopback, testFloor, "floor");
    rig.windows.reset();
    QDir::setCurrent(home);
    return 0;
}
