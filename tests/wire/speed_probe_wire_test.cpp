// The speed probe as a session transaction against the virtual camera: it finds a camera left at
// another speed by readbacks alone, and goes back to its own speed when none answers.
#include "link/qt_serial_driver.h"
#include "protocol/command_codes.h"
#include "protocol/speed_codes.h"
#include "session/speed_probe.h"
#include "support/camera_rig.h"

#include <gtest/gtest.h>

#include <memory>

namespace nocta::test {
namespace {

// A camera at `baud` behind a fresh pseudo-terminal, and a session whose port is open on it at
// 9600.
struct ProbeRig {
    explicit ProbeRig(int baud, const camsim::FaultPlan& faults = {}) {
        camsim::CameraConfig config;
        config.baud = baud;
        EXPECT_TRUE(cameras.startCamera(config, faults)) << cameras.error();
        EXPECT_TRUE(session.openPort(cameras.device(), 9600));
    }
    camsim::CameraHost& camera() { return cameras.camera(); }

    CameraRig cameras;
    LineSession session{
        [] { return std::make_unique<TSerialLink>(std::make_unique<QtSerialDriver>()); }};
};

std::vector<std::int32_t> speedsTried(const ProbeOutcome& outcome) {
    std::vector<std::int32_t> out;
    for (const SpeedTry& t : outcome.tries) {
        out.push_back(t.speed);
    }
    return out;
}

TEST(SpeedProbeWire, FindsACameraLeftAtAnotherSpeedAndTellsItNothing) {
    struct Case {
        int cameraBaud;
        std::vector<std::int32_t> tried;
    };
    const Case cases[] = {
        {115200, {9600, 57600, 115200}},
        {921600, {9600, 57600, 115200, 230400, 460800, 921600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cameraBaud);
        ProbeRig rig(c.cameraBaud);
        const ProbeOutcome outcome = probeSpeed(rig.session, lineSpeeds(), {}, {});
        EXPECT_EQ(outcome.end, ProbeEnd::Found);
        EXPECT_EQ(outcome.speed, c.cameraBaud);
        EXPECT_TRUE(outcome.settings.has_value());
        EXPECT_EQ(speedsTried(outcome), c.tried);
        EXPECT_EQ(rig.session.link()->baudRate(), c.cameraBaud)
            << "the link stays where it answered";
        EXPECT_TRUE(rig.session.readSettings({}).settings.has_value());
        // Only settings requests reached the camera: its speed was never changed.
        EXPECT_EQ(rig.camera().stats().speedChanges, 0);
        for (const auto& frame : rig.camera().accepted()) {
            EXPECT_EQ(frame.code, cmd::reqReadSettings);
        }
    }
}

TEST(SpeedProbeWire, NoAnswerOrCancelLeavesTheLinkAtItsSpeed) {
    camsim::FaultPlan silent;
    silent.silent = true;
    ProbeRig rig(57600, silent);
    std::vector<int> progressed;
    ProbeHooks hooks;
    hooks.progress = [&](std::int32_t, int done, int total) {
        progressed.push_back(done);
        EXPECT_EQ(total, 6);
    };
    const ProbeOutcome none = probeSpeed(rig.session, lineSpeeds(), {}, hooks);
    EXPECT_EQ(none.end, ProbeEnd::NoAnswer);
    EXPECT_EQ(none.tries.size(), 6u);
    EXPECT_EQ(progressed, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(rig.session.link()->baudRate(), 9600);
    EXPECT_TRUE(rig.session.linkOpen());

    hooks.stopRequested = [&] { return progressed.size() >= 8; };
    const ProbeOutcome stopped = probeSpeed(rig.session, lineSpeeds(), {}, hooks);
    EXPECT_EQ(stopped.end, ProbeEnd::Stopped);
    EXPECT_EQ(stopped.tries.size(), 2u);
    EXPECT_EQ(rig.session.link()->baudRate(), 9600);
}

}  // namespace
}  // namespace nocta::test
