// The speed probe on the fake port: on a port whose speed a serial server fixes it tries only
// that speed and says so, rather than pretending that six speeds were tried; and noise on the
// line is no camera.
#include "session/speed_probe.h"
#include "link/fake_port_driver.h"
#include "protocol/speed_codes.h"

#include <gtest/gtest.h>

namespace nocta {
namespace {

TEST(SpeedProbe, FixedSpeedPortIsTriedOnceAtItsOwnSpeed) {
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "camera answers" : "camera silent");
        test::FakePort port;
        port.speedFixed = true;
        LineSession session([&] { return std::make_unique<TSerialLink>(port.driver()); });
        ASSERT_TRUE(session.openPort(QStringLiteral("tcp://127.0.0.1:4001"), 9600));
        if (answers) {
            port.chunks.push_back({0xFF, 5, 0x08, 2, 0, 0x01, 0x8A, 0x83, 0x00});
        }
        port.clearLog();
        const ProbeOutcome outcome = probeSpeed(session, lineSpeeds(), {}, {});
        EXPECT_EQ(outcome.end, ProbeEnd::SpeedFixed);
        EXPECT_EQ(outcome.settings.has_value(), answers);
        ASSERT_EQ(outcome.tries.size(), 1u);
        EXPECT_EQ(outcome.tries[0].speed, 9600);
        EXPECT_EQ(port.log().find("state:"), std::string::npos) << "no other speed: " << port.log();
        EXPECT_EQ(port.sent, (std::vector<std::uint8_t>{0xF2, 0x01, 0xF3}));
    }
}

// A line that streams 0xFF at every speed (a floating RS-485 pair) gives a marker and eight
// more bytes, but no camera's values: no speed is taken for it.
TEST(SpeedProbe, NoiseIsNoCameraAtAnySpeed) {
    test::FakePort port;
    LineSession session([&] { return std::make_unique<TSerialLink>(port.driver()); });
    ASSERT_TRUE(session.openPort(QStringLiteral("COM1"), 9600));
    for (std::size_t i = 0; i < lineSpeeds().size(); ++i) {
        port.chunks.push_back(std::vector<std::uint8_t>(9, 0xFF));
    }
    const ProbeOutcome outcome = probeSpeed(session, lineSpeeds(), {}, {});
    EXPECT_EQ(outcome.end, ProbeEnd::NoAnswer);
    EXPECT_EQ(outcome.tries.size(), lineSpeeds().size());
    EXPECT_EQ(session.link()->baudRate(), 9600);
}

}  // namespace
}  // namespace nocta
