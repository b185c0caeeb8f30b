// Framing and the send cycle on a recording fake port: which bytes, in which writes, with which
// RTS switching and pauses.
#include "dispatch/send_cycle.h"
#include "link/fake_port_driver.h"
#include "protocol/framing.h"

#include <gtest/gtest.h>

namespace nocta {
namespace {

// Builds the layers by hand: Framing owns the link, and the link works on the fake port and clock.
// framing_ is declared last and so destroyed first, before the port and clock its link uses. The
// pending pair is not part of the fixture; each send-cycle test has its own.
class FramingTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto link = std::make_unique<TSerialLink>(port_.driver(), clock_.clock());
        // Opened and checked before the move, because afterwards the local pointer is null and the
        // link belongs to framing_.
        link->Open();
        ASSERT_TRUE(link->active());
        framing_.setLink(std::move(link));
        // Drops what opening has logged, so the expected logs start with the first byte of the
        // test.
        port_.clearLog();
    }

    // The bytes written, in order, each write on its own.
    std::vector<std::uint8_t> sent() const { return port_.sent; }

    test::FakeClock clock_;
    test::FakePort port_{&clock_};
    Framing framing_;
};

TEST_F(FramingTest, AddressPrefixWrapsItsThirdByte) {
    const std::pair<std::uint8_t, std::vector<std::uint8_t>> cases[] = {
        {0, {0x55, 0x00, 0x40}}, {5, {0x55, 0x05, 0x45}}, {200, {0x55, 0xC8, 0x08}}};
    for (const auto& [address, bytes] : cases) {
        // One port serves all the rows, so the bytes of the row before must go first.
        port_.sent.clear();
        // The closing byte of the prefix is address + 0x40 modulo 256; address 200 gives 264,
        // which wraps to 8.
        framing_.SendAddressPrefix(address);
        EXPECT_EQ(sent(), bytes) << int(address);
    }
}

TEST_F(FramingTest, EachByteIsOneWriteFollowedByMoreThanTenMilliseconds) {
    framing_.SendByte(0xC0);
    framing_.SendByte(0x05);
    EXPECT_EQ(port_.log(), "write:C0 drain write:05 drain");
    // The pause also follows the last byte, so a later send starts on a quiet line without waiting
    // first.
    EXPECT_GT(clock_.now() - port_.lastTimeOf("drain"), 10u);
    EXPECT_GT(port_.lastTimeOf("write:05") - port_.lastTimeOf("write:C0"), 10u);
}

TEST_F(FramingTest, Rs485RaisesAndDropsRtsAroundEveryByte) {
    framing_.RS485Mode = 1;
    framing_.SendByte(0xC0);
    // Six raises, the byte, its drain and only then the drop: the line is let go once the byte has
    // left.
    EXPECT_EQ(port_.log(), "rts+ rts+ rts+ rts+ rts+ rts+ write:C0 drain rts-");
}

TEST_F(FramingTest, Rs485SendCycleSwitchesRtsForEachOfItsBytes) {
    framing_.RS485Mode = 1;
    PendingCommand pending;
    pending.set(192, 5);
    runSendCycle(pending, framing_, {});
    const std::string rtsUp = "rts+ rts+ rts+ rts+ rts+ rts+ ";
    // The sum byte, 0xC0 + 0x05 = 0xC5, gets its own raise and drop like the two before it.
    EXPECT_EQ(port_.log(), rtsUp + "write:C0 drain rts- " + rtsUp + "write:05 drain rts- " + rtsUp +
                               "write:C5 drain rts-");
}

TEST_F(FramingTest, RequestHeaderPurgesBeforeTheOpenerAndEndsWithoutPause) {
    // Address 5 counts twice, in the prefix and in the sum 0xF2 + 0x01 + 0x05 = 0xF8. The purge
    // comes after the prefix and before the opener.
    framing_.SendRequestHeader(0xF2, 0x01, {true, 5});
    EXPECT_EQ(sent(), (std::vector<std::uint8_t>{0x55, 0x05, 0x45, 0xF2, 0x01, 0xF8}));
    EXPECT_EQ(port_.log(),
              "write:55 drain write:05 drain write:45 drain purge write:F2 drain write:01 drain "
              "write:F8 drain");
    // Unlike SendByte(), the header does not pause after its last byte; a wait here would delay
    // the reading of the reply.
    EXPECT_LE(clock_.now() - port_.lastTimeOf("drain"), 1u) << "the reply read follows at once";

    port_.sent.clear();
    framing_.SendRequestHeader(0xFC, 134, {});
    // No address means no prefix, and the sum 0xFC + 0x86 = 0x182 is cut to 0x82.
    EXPECT_EQ(sent(), (std::vector<std::uint8_t>{0xFC, 0x86, 0x82}));
}

TEST_F(FramingTest, SendCycleWritesThePendingPairOnceAndReportsFailures) {
    PendingCommand pending;
    pending.set(212, 100);
    // 212 + 100 = 312 is $138 in the label and 0x38 on the line. The cycle records the pair in
    // `pending`, which is why the second call finds nothing to send.
    auto outcome = runSendCycle(pending, framing_, {});
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->label, "Port $D4+$64+$138");
    EXPECT_FALSE(outcome->failed);
    EXPECT_EQ(sent(), (std::vector<std::uint8_t>{0xD4, 0x64, 0x38}));
    EXPECT_FALSE(runSendCycle(pending, framing_, {})) << "the same pair is not repeated";

    struct FailureCase {
        const char* name;
        std::function<void()> breakLine;
    };
    // The order matters, since no break is undone: closing goes through framing_.link(), so
    // destroying the link has to come last.
    const FailureCase failures[] = {
        {"write refused", [this] { port_.failWrite = true; }},
        {"port closed", [this] { framing_.link()->Close(); }},
        {"no link", [this] { framing_.destroyLink(); }},
    };
    for (const auto& f : failures) {
        f.breakLine();
        // Steps the code from 212 to 213, 214 and 215, so every round has a new pair to send.
        pending.setCode(static_cast<std::uint8_t>(pending.CmdCode + 1));
        outcome = runSendCycle(pending, framing_, {});
        ASSERT_TRUE(outcome) << f.name;
        EXPECT_TRUE(outcome->failed) << f.name;
        // A failed pair is marked as sent all the same; the next cycle stays silent until the pair
        // changes.
        EXPECT_FALSE(pending.differsFromSent()) << f.name << ": still counts as handled";
    }
}

TEST_F(FramingTest, AddressModeSwitchesAreFramedAsTheLineWasBefore) {
    PendingCommand pending;
    pending.set(224, 1);
    // Code 224 goes out without prefix or address although the flag is already true: 0xE0 + 1 =
    // 0xE1.
    runSendCycle(pending, framing_, {true, 5});
    EXPECT_EQ(sent(), (std::vector<std::uint8_t>{0xE0, 0x01, 0xE1}));
    port_.sent.clear();
    pending.set(228, 1);
    // Code 228 is the reverse: the flag is already false, yet the prefix is sent and the address
    // counts in 0xE4 + 1 + 5 = 0xEA.
    runSendCycle(pending, framing_, {false, 5});
    EXPECT_EQ(sent(), (std::vector<std::uint8_t>{0x55, 0x05, 0x45, 0xE4, 0x01, 0xEA}));
}

}  // namespace
}  // namespace nocta
