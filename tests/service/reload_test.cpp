// noctad reading its configuration again on SIGHUP while it works: the lines that did not
// change go on untouched, a share client's frame among them.
#include "share_fixture.h"

#include <csignal>

using namespace nocta;
using namespace nocta::test;

namespace {

class Reload : public Share {
protected:
    // Line "gate" (cameras 3 and 5 at 115200, with its share port) and line "yard" (camera 1 at
    // 115200, and camera 2 beside it, not yet named in the configuration).
    void startTwoLines() {
        startLine(115200);
        if (HasFatalFailure()) {
            return;
        }
        camsim::HostOptions options;
        options.camera.address = 1;
        options.camera.neighbours = {2};
        options.camera.baud = 115200;
        options.faults.pace = true;
        yardDevice_ = dir_.filePath("yard");
        yard_ = makeHost(std::move(options), yardDevice_, true);
        ASSERT_NE(yard_, nullptr);
        rewrite("1");
        reload();
        ASSERT_TRUE(waitUntil([&] { return cameraEntry(1).value("up").toBool(); }, 20'000))
            << log().toStdString();
    }

    // The configuration as the fixture wrote it, with line yard polling `cameras`.
    void rewrite(const QByteArray& cameras, const QByteArray& extra = {}, int pollSeconds = 1) {
        QFile ini(dir_.filePath("noctad.ini"));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        QByteArray text = ini.readAll();
        ini.close();
        const qsizetype yard = text.indexOf("[Line yard]");
        if (yard >= 0) {
            text.truncate(yard);
        }
        text += "[Line yard]\nDevice=" + yardDevice_.toUtf8() +
                "\nSpeed=115200\nAddressed=1\nPollSeconds=" + QByteArray::number(pollSeconds) +
                "\nCameras=" + cameras + "\n" + extra;
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text);
    }

    void reload() {
        const int before = log().count("noctad: reload");
        ::kill(static_cast<pid_t>(process_->processId()), SIGHUP);
        ASSERT_TRUE(waitUntil([&] { return log().count("noctad: reload") > before; }));
    }

    QString yardDevice_;
    std::unique_ptr<camsim::CameraHost> yard_;
};

// A camera added to line yard while a client downloads a frame through line gate's share port.
TEST_F(Reload, AddingACameraLeavesTheOtherLinesAndTheirClientAlone) {
    startTwoLines();
    if (HasFatalFailure()) {
        return;
    }
    camsim::CameraState state = camera_->state();
    state.exposure = 9;
    camera_->setState(state);
    const camsim::Picture picture = camera_->currentPicture();
    QProcess grab;
    grab.setWorkingDirectory(dir_.path());
    grab.start(QStringLiteral(NOCTA_CLI_EXE),
               {"--device", share(), "grab", "during.bmp", "--speed", "115200", "--address", "3"});
    ASSERT_TRUE(waitUntil([&] { return camera_->stats().blocksSent >= 5; }, 30'000));
    const int pollsBefore = polls();
    rewrite("1,2");
    reload();
    EXPECT_TRUE(log().contains("lines kept: gate; stopped: yard; started: yard"))
        << log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return cameraEntry(2).value("up").toBool(); }, 20'000))
        << "the new camera is polled";
    const CliRun r = finishCli(grab, 60'000);
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.out.startsWith("during.bmp: 288 of 288 rows")) << r;
    EXPECT_TRUE(sameAsPicture(QStringLiteral("during.bmp"), picture));
    EXPECT_GE(polls(), pollsBefore) << "line gate's counters went on from where they were";
}

TEST_F(Reload, AChangedLineRestartsAndABrokenFileIsRefused) {
    startTwoLines();
    if (HasFatalFailure()) {
        return;
    }
    rewrite("1", "ScanSeconds=60\n");  // only with Cameras=scan: the file is refused
    reload();
    EXPECT_TRUE(log().contains("reload refused, the running configuration stays"))
        << log().toStdString();
    EXPECT_TRUE(log().contains("ScanSeconds")) << log().toStdString();
    EXPECT_TRUE(cameraEntry(1).value("up").toBool());
    EXPECT_EQ(process_->state(), QProcess::Running);

    EXPECT_EQ(http("GET", url("/api/v1/lines/yard")).json().value("pollSeconds").toInt(), 1);
    rewrite("1", {}, 2);
    reload();
    EXPECT_TRUE(log().contains("stopped: yard; started: yard")) << log().toStdString();
    EXPECT_TRUE(waitUntil(
        [&] { return http("GET", url("/api/v1/lines/yard")).json().value("pollSeconds") == 2; }));
    EXPECT_TRUE(waitUntil([&] { return cameraEntry(1).value("up").toBool(); }, 20'000));
}

}  // namespace
