// nocta-cli grab from a camera that pauses in the middle of a block, at the line's own rate: the
// block is asked for again once its rest has passed, and the frame comes whole; one that stops
// there is told.
#include "cli_fixture.h"
#include "support/frame_rows.h"

#include <QImage>

namespace nocta::test {
namespace {

TEST_F(Cli, GrabSurvivesAPauseInABlock) {
    camsim::CameraConfig config;
    config.baud = 115200;
    camsim::FaultPlan faults;
    faults.pace = true;
    faults.stalls = {camsim::StallFault{5, 60}};
    auto& camera = startCamera(config, faults);
    const camsim::Picture picture = camera.currentPicture();

    const CliRun r = run({"--speed", "115200", "grab", "frame.bmp"});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.out.startsWith("frame.bmp: 288 of 288 rows")) << r;
    EXPECT_GE(camera.stats().resends, 1);
    const QImage image =
        QImage(dir_.filePath("frame.bmp")).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_EQ(image.size(), QSize(752, 288));
    EXPECT_EQ(imageRows(image), picture) << "the file holds the camera's picture";
}

// A camera that stops for good in the middle of block 5: the tool says where, past what a pause
// may last, keeps the rows that came and fails as a camera that did not answer.
TEST_F(Cli, GrabSaysInWhichBlockTheCameraStopped) {
    camsim::CameraConfig config;
    config.baud = 921600;
    camsim::FaultPlan faults;
    faults.pace = true;
    faults.stalls = {camsim::StallFault{5, 600'000}};
    startCamera(config, faults);
    const CliRun r = run({"--speed", "921600", "grab", "frame.bmp"});
    EXPECT_EQ(r.exitCode, 7) << r;
    EXPECT_TRUE(r.err.contains(
        "frame.bmp: the camera stopped sending for over 1 s in block 5, after row 16"))
        << r;
    EXPECT_TRUE(r.out.startsWith("frame.bmp: 16 of 288 rows")) << r;
}

}  // namespace
}  // namespace nocta::test
