// Prints the panel's resident memory against the virtual camera: idle after the start-up
// readback, with the traffic log window open, and after 50 frame downloads with it open.
// Figures only; nothing here is a pass or fail.
#include "app/program_windows.h"
#include "resident_memory.h"
#include "support/bench_figures.h"
#include "support/bench_help.h"
#include "support/paced_camera.h"
#include "support/wait.h"
#include "traffic/traffic_log.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

void settle() {
    nocta::test::waitUntil([] { return false; }, 500);
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: nocta-log-memory-bench [DOWNLOADS]   (default 50)\n";
    if (nocta::bench::helpAsked(argc, argv, kUsage)) {
        return 0;
    }
    const int downloads = nocta::bench::countArgument(argc, argv, kUsage, 50);
    if (downloads == 0) {
        return 2;
    }
    // Its windows need no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    std::printf("load average: %s\n", nocta::bench::loadLine().c_str());
    // Memory, not the line, is measured: the camera answers as fast as the pty takes bytes.
    nocta::bench::PacedCamera camera(9600, {}, nocta::bench::PacedCamera::Pacing::None);
    if (!camera.startForPanel()) {
        return 1;
    }

    nocta::TrafficLog log;
    nocta::NoctaWindows windows(nocta::defaultServices(&log));
    auto& main = windows.form1;
    main.show();
    if (!nocta::test::waitForStartupReadback(main)) {
        return 1;
    }
    settle();
    const long idle = residentKiB();
    std::printf("idle after the start-up readback: %ld KiB\n", idle);

    windows.trafficLog->show();
    settle();
    const long open = residentKiB();
    std::printf("traffic log window open:          %ld KiB (%+ld)\n", open, open - idle);

    auto* status = main.findChild<QLabel*>("COMLabel");
    auto* button = main.findChild<QPushButton*>("Button5");
    int done = 0;
    for (int i = 0; i < downloads; ++i) {
        status->setText(QString());
        button->click();
        if (nocta::test::waitUntil([&] { return status->text().startsWith(" Speed="); }, 30000)) {
            ++done;
        }
    }
    settle();
    const long after = residentKiB();
    std::printf("after %d downloads, log open:     %ld KiB (%+ld against idle), %zu log lines\n",
                done, after, after - idle, log.size());

    // What the log adds to each call at the port: one line for a one-byte write (a command
    // byte, paced more than 10 ms apart on the line) and one for a frame block's read.
    {
        nocta::TrafficLog timing;
        const std::vector<std::uint8_t> byte{0xC0};
        const std::vector<std::uint8_t> block(3009, 0x45);
        constexpr int kCalls = 20000;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kCalls; ++i) {
            timing.wrote(byte, 1, true);
        }
        const double writeUs = clock.nsecsElapsed() / 1000.0 / kCalls;
        clock.restart();
        for (int i = 0; i < kCalls; ++i) {
            timing.read(block, 3009, true);
        }
        const double readUs = clock.nsecsElapsed() / 1000.0 / kCalls;
        std::printf("log cost per call: one-byte write %.2f us, 3009-byte block read %.2f us\n",
                    writeUs, readUs);
    }

    // The most the log can hold: a full ring of frame-block lines, the longest kind.
    const long beforeRing = residentKiB();
    {
        nocta::TrafficLog full;
        std::vector<std::uint8_t> block(3009, 0x45);
        for (std::size_t i = 0; i < full.capacity(); ++i) {
            full.read(block, 3009, true);
        }
        std::printf("a full ring of %zu block lines:   %+ld KiB\n", full.size(),
                    residentKiB() - beforeRing);
    }
    return done == downloads ? 0 : 1;
}
