// Prints how long the panel takes, against the virtual camera on a pseudo-terminal with the
// camera's bytes paced at the line's rate:
//   - from program start (the windows created) to the end of the first settings readback;
//   - from a control change to the last byte of its command reaching the camera.
// Times are medians; the load is printed. Figures only; nothing here is a pass or fail.
#include "app/program_windows.h"
#include "support/bench_figures.h"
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

// `bound` is the specified minimum, or the bound it must stay within.
void report(const char* what, std::vector<double> ms, double bound, const char* kind) {
    const auto [least, most] = std::minmax_element(ms.begin(), ms.end());
    std::printf("%s: median %.1f ms, min %.1f, max %.1f over %zu runs (specified %s %.1f ms)\n",
                what, nocta::bench::median(ms), *least, *most, ms.size(), kind, bound);
}

// One run of the program in a fresh directory whose COM1 leads to a fresh camera at 9600.
struct Rig {
    nocta::bench::PacedCamera camera{9600};
    std::unique_ptr<nocta::NoctaWindows> windows;

    bool prepare() { return camera.startForPanel(); }
    QTimer* outTimer() { return windows->form1.findChild<QTimer*>("OutTimer"); }
};

// Line time of n bytes at 10 bits each.
double lineMs(int bytes, int baud) {
    return bytes * 10 * 1000.0 / baud;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString home = QDir::currentPath();
    std::printf("load average: %s\n", nocta::bench::loadLine().c_str());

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
    // Open timer, opener and parameter each followed by more than 10 ms, then the request's
    // three bytes and the nine-byte reply on the line.
    report("start to end of first readback", startUp, 300 + 2 * 11 + lineMs(3 + 9, 9600),
           "minimum");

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
    report("control change to last byte at the camera", latency, 150 + 3 * 11 + lineMs(3, 9600),
           "bound");

    // The C key's line test with the camera echoing at 9600: three passes of 500 + 50 + 500 ms
    // of sleeps around the opener and 753 bytes out and 754 back on the line.
    auto* slider = rig.windows->form1.findChild<QSlider*>("TrackBar6");
    std::vector<double> loopback;
    for (int run = 0; run < 3; ++run) {
        const auto t0 = Clock::now();
        QTest::sendKeyEvent(QTest::Click, slider, Qt::Key_C, QStringLiteral("C"), Qt::NoModifier);
        loopback.push_back(Ms(Clock::now() - t0).count());
    }
    report("line loop-back test", loopback, 3 * 1050 + lineMs(3 * (754 + 754), 9600), "minimum");
    rig.windows.reset();
    QDir::setCurrent(home);
    return 0;
}
