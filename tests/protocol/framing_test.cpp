// Framing and the send cycle on a recording fake port: which bytes, in which writes, with which
// RTS switching and pauses.
#include "protocol/framing.h"
#include "link/fake_port_driver.h"
#include "session/line_session.h"

#include <gtest/gtest.h>

namespace nocta {
namespace {

// Runs a real LineSession and TSerialLink over a recording port, so the tests see the exact bytes
// and the order of port calls. Members are destroyed in reverse order: the session goes first,
// while the port and the clock its link was built on still exist.
class FramingTest : public ::testing::Test {
protected:
    // Opening the port leaves its own entries in the log. They are cleared here so that each test
    // can compare the whole log with its own traffic.
    void SetUp() override {
        session_.openPort(QStringLiteral("COM1"), 9600);
        ASSERT_TRUE(session_.linkOpen());
        port_.clearLog();
    }

    // The bytes written, in order, each write on its own.
    std::vector<std::uint8_t> sent() const { return port_.sent; }

    test::FakeClock clock_;
    test::FakePort port_{&clock_};
    LineSession session_{
        [this] { return std::make_unique<TSerialLink>(port_.driver(), clock_.clock()); }};
    // Asks the session for a writer at each call. Tests that need RS485Mode set it on the session
    // before calling this.
    FrameWriter writer() { return session_.writer(); }
};

TEST_F(FramingTest, AddressPrefixWrapsItsThirdByte) {
    // The third byte is the address plus 0x40, kept to eight bits: 200 is 0xC8, and 0xC8 + 0x40 =
    // 0x108 goes out as 0x08.
    const std::pair<std::uint8_t, std::vector<std::uint8_t>> cases[] = {
        {0, {0x55, 0x00, 0x40}}, {5, {0x55, 0x05, 0x45}}, {200, {0x55, 0xC8, 0x08}}};
    for (const auto& [address, bytes] : cases) {
        port_.sent.clear();
        writer().SendAddressPrefix(address);
        EXPECT_EQ(sent(), bytes) << int(address);
    }
}

TEST_F(FramingTest, EachByteIsOneWriteFollowedByMoreThanTenMilliseconds) {
    FrameWriter out = writer();
    out.SendByte(0xC0);
    out.SendByte(0x05);
    EXPECT_EQ(port_.log(), "write:C0 drain write:05 drain");
    // The first check covers the pause after the last byte, the second the distance between two
    // writes. Both read the fake clock, the one the link was given.
    EXPECT_GT(clock_.now() - port_.lastTimeOf("drain"), 10u);
    EXPECT_GT(port_.lastTimeOf("write:05") - port_.lastTimeOf("write:C0"), 10u);
}

TEST_F(FramingTest, Rs485RaisesAndDropsRtsAroundEveryByte) {
    session_.RS485Mode = 1;
    writer().SendByte(0xC0);
    // RTS is raised six times before the write and dropped only after the drain. Dropping it
    // earlier would turn the transmitter off while the byte is still leaving.
    EXPECT_EQ(port_.log(), "rts+ rts+ rts+ rts+ rts+ rts+ write:C0 drain rts-");
}

TEST_F(FramingTest, Rs485SendCycleSwitchesRtsForEachOfItsBytes) {
    session_.RS485Mode = 1;
    // 192 is 0xC0, and the closing byte is the sum 0xC0 + 0x05 = 0xC5. RTS falls between the bytes
    // too, not just at the end of the three.
    session_.pending().set(192, 5);
    session_.tick({});
    const std::string rtsUp = "rts+ rts+ rts+ rts+ rts+ rts+ ";
    EXPECT_EQ(port_.log(), rtsUp + "write:C0 drain rts- " + rtsUp + "write:05 drain rts- " + rtsUp +
                               "write:C5 drain rts-");
}

TEST_F(FramingTest, RequestHeaderPurgesBeforeTheOpenerAndEndsWithoutPause) {
    writer().SendRequestHeader(0xF2, 0x01, {true, 5});
    // The last byte sums code, parameter and address: 0xF2 + 0x01 + 0x05 = 0xF8. The purge falls
    // between prefix and opener, so stale input is gone before the camera can answer.
    EXPECT_EQ(sent(), (std::vector<std::uint8_t>{0x55, 0x05, 0x45, 0xF2, 0x01, 0xF8}));
    EXPECT_EQ(port_.log(),
              "write:55 drain write:05 drain write:45 drain purge write:F2 drain write:01 drain "
              "write:F8 drain");
    EXPECT_LE(clock_.now() - port_.lastTimeOf("drain"), 1u) << "the reply read follows at once";

    port_.sent.clear();
    // Without an address there is no prefix and nothing is added to the sum: 0xFC + 0x86 = 0x182,
    // sent as 0x82.
    writer().SendRequestHeader(0xFC, 134, {});
    EXPECT_EQ(sent(), (std::vector<std::uint8_t>{0xFC, 0x86, 0x82}));
}

TEST_F(FramingTest, SendCycleWritesThePendingPairOnceAndReportsFailures) {
    PendingCommand& pending = session_.pending();
    pending.set(212, 100);
    auto outcome = session_.tick({});
    ASSERT_TRUE(outcome);
    // The label shows the full sum, 212 + 100 = 312 or $138, while the line carries only its low
    // byte, 0x38.
    EXPECT_EQ(outcome->label, "Port $D4+$64+$138");
    EXPECT_FALSE(outcome->failed);
    EXPECT_EQ(sent(), (std::vector<std::uint8_t>{0xD4, 0x64, 0x38}));
    EXPECT_FALSE(session_.tick({})) << "the same pair is not repeated";

    struct FailureCase {
        const char* name;
        std::function<void()> breakLine;
    };
    // The breaks add up: failWrite is never reset, so the port is closed with writes already
    // refused.
    const FailureCase failures[] = {
        {"write refused", [this] { port_.failWrite = true; }},
        {"port closed", [this] { session_.link()->Close(); }},
    };
    for (const auto& f : failures) {
        f.breakLine();
        // A changed code makes the pair differ from the one last handled; without it tick() would
        // return nothing and there would be no failure to look at.
        pending.setCode(static_cast<std::uint8_t>(pending.CmdCode + 1));
        outcome = session_.tick({});
        ASSERT_TRUE(outcome) << f.name;
        EXPECT_TRUE(outcome->failed) << f.name;
        EXPECT_FALSE(pending.differsFromSent()) << f.name << ": still counts as handled";
    }

    // The factory returns null and no port is opened, so this session never has a link. A failed
    // pair is still marked as handled, hence a dead line does not repeat it at each tick.
    LineSession noLinkYet{[] { return std::unique_ptr<TSerialLink>(); }};
    noLinkYet.pending().set(212, 100);
    outcome = noLinkYet.tick({});
    ASSERT_TRUE(outcome) << "no link";
    EXPECT_TRUE(outcome->failed) << "no link";
    EXPECT_FALSE(noLinkYet.pending().differsFromSent()) << "no link: still counts as handled";
}

// Codes 224 and 228 ignore the address flag passed with them. 224 goes out bare although the flag
// is true, with 0xE0 + 1 = 0xE1; 228 goes out with prefix and address although it is false, with
// 0xE4 + 1 + 5 = 0xEA.
TEST_F(FramingTest, AddressModeSwitchesAreFramedAsTheLineWasBefore) {
    PendingCommand& pending = session_.pending();
    pending.set(224, 1);
    session_.tick({true, 5});
    EXPECT_EQ(sent(), (std::vector<std::uint8_t>{0xE0, 0x01, 0xE1}));
    port_.sent.clear();
    pending.set(228, 1);
    session_.tick({false, 5});
    EXPECT_EQ(sent(), (std::vector<std::uint8_t>{0x55, 0x05, 0x45, 0xE4, 0x01, 0xEA}));
}

}  // namespace
}  // namespace nocta
