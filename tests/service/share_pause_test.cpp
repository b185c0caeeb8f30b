// A frame through noctad's share port from a camera that pauses in the middle of two blocks: the
// client waits for each block's rest as on a local port, the relay passes the pause on as it
// came, and the service's polls keep out of the frame.
#include "share_fixture.h"
#include "support/block_answers.h"

#include <map>

using namespace nocta;
using namespace nocta::test;

TEST_F(Share, AFrameWithPausesComesWholeThroughTheSharePort) {
    startLine(115200);
    if (HasFatalFailure()) {
        return;
    }
    camsim::FaultPlan faults;
    faults.pace = true;
    ASSERT_FALSE(camsim::addFault(faults, "stall=5:300,40:1000").has_value());
    camera_->setFaults(faults);
    const camsim::Picture picture = camera_->currentPicture();

    // The share port packs nothing: the local gap is the one to use.
    QProcess process;
    process.setWorkingDirectory(dir_.path());
    process.start(QStringLiteral(NOCTA_CLI_EXE),
                  {"--device", share() + QStringLiteral("?gap=20"), "--speed", "115200",
                   "--address", "3", "grab", "frame.bmp"});
    const CliRun r = finishCli(process, 120'000);
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.out.startsWith("frame.bmp: 288 of 288 rows")) << r;
    EXPECT_TRUE(sameAsPicture("frame.bmp", picture));
    const std::map<int, int> resends = resendsPerBlock(camera_->received());
    for (const int block : {5, 40}) {
        SCOPED_TRACE(block);
        const int paused = resends.count(block) != 0 ? resends.at(block) : 0;
        EXPECT_GE(paused, 1);
        EXPECT_LE(paused, 2);
    }
    EXPECT_EQ(camera_->stats().framesAbandoned, 0) << "no poll went out in the middle of it";
}
