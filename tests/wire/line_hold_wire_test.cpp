// One transaction at a time on the line, against the virtual camera: another one started from a
// running one's message pump (where a window's handlers run) is refused by the session and puts
// nothing on the line, and the running one goes on unharmed.
#include "camsim/camera_host.h"
#include "link/qt_serial_driver.h"
#include "session/bus_scan.h"
#include "session/frame_download.h"
#include "session/line_loopback.h"
#include "session/line_session.h"
#include "session/profile_apply.h"
#include "session/speed_probe.h"
#include "support/full_profile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nocta::test {
namespace {

constexpr int kBaud = 921600;

TEST(LineHoldWire, TransactionsStartedInsideADownloadAreRefusedAndTheFrameComesWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString device = dir.filePath(QFileInfo(dir.path()).fileName() + "-cam");
    camsim::HostOptions options;
    options.linkPath = device.toStdString();
    options.camera.baud = kBaud;
    options.faults.pace = true;  // the blocks come at the line's rate: 2.4 s a frame
    camsim::CameraHost camera(std::move(options));
    std::string error;
    ASSERT_TRUE(camera.start(&error)) << error;
    LineSession session(
        [] { return std::make_unique<TSerialLink>(std::make_unique<QtSerialDriver>()); });
    ASSERT_TRUE(session.openPort(device, kBaud));

    // Each says whether the session refused it.
    struct Second {
        const char* what;
        std::function<bool(LineSession&)> refused;
    };
    const std::vector<std::int32_t> speeds{9600, kBaud};
    const std::vector<Second> seconds{
        {"a readback", [](LineSession& s) { return s.readSettings({}).busy; }},
        {"a line test", [](LineSession& s) { return runLoopbackTest(s, {}).busy; }},
        {"a bus scan",
         [](LineSession& s) {
             return runBusScan(s, {0, 3, 30}, {}).end == ScanEnd::Busy;
         }},
        {"a speed probe",
         [&speeds](LineSession& s) { return probeSpeed(s, speeds, {}, {}).end == ProbeEnd::Busy; }},
        {"a profile", [](LineSession& s) { return applyProfile(s, fullProfile(), {}).busy; }},
        {"another frame",
         [](LineSession& s) { return runFrameDownload(s, {}, {}, {}).end == DownloadEnd::Busy; }},
        {"a speed change",
         [](LineSession& s) {
             return !s.changeSpeed(s.begin(), kBaud, 9600, {}) && s.link()->baudRate() == kBaud;
         }},
    };

    // One at each pump, from the first on: before the request, while the start byte is awaited
    // and between blocks.
    std::size_t next = 0;
    std::string notRefused;
    DownloadHooks hooks;
    hooks.pump = [&] {
        QCoreApplication::processEvents();
        if (next < seconds.size()) {
            const Second& second = seconds[next++];
            // A refused one must leave the running one its hold.
            if (!second.refused(session) || !session.transactionRunning()) {
                notRefused += std::string(second.what) + "; ";
            }
        }
    };
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(kFrameWidth) * kFrameHeight);
    hooks.paint = [&frame](int firstRow, std::span<const std::uint8_t, kBlockPixels> pixels) {
        std::copy(pixels.begin(), pixels.end(),
                  frame.begin() + static_cast<std::ptrdiff_t>(firstRow) * kFrameWidth);
    };
    const DownloadOutcome outcome = runFrameDownload(
        session, [] { return Addressing{}; }, [] { return 0; }, hooks);

    EXPECT_EQ(next, seconds.size());
    EXPECT_EQ(notRefused, "") << "not refused, or the running one lost its hold";
    EXPECT_EQ(outcome.end, DownloadEnd::Complete);
    EXPECT_EQ(outcome.retries, 0);
    EXPECT_EQ(frame, camera.currentPicture());
    const camsim::CameraStats stats = camera.stats();
    EXPECT_EQ(stats.framesStarted, 1);
    EXPECT_EQ(stats.settingsReplies, 0);
    EXPECT_EQ(stats.loopbacks, 0);
    EXPECT_EQ(stats.speedChanges, 0);
    EXPECT_EQ(stats.droppedFrames, 0);

    EXPECT_FALSE(session.transactionRunning());
    EXPECT_TRUE(session.readSettings({}).settings.has_value()) << "the line is free afterwards";
}

}  // namespace
}  // namespace nocta::test
