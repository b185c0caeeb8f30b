// The share relay's pacing of held bytes, and its tracking of a client's transactions.
#include "service/share_relay.h"
#include "service/share_tracker.h"

#include "capture/frame_image.h"
#include "protocol/command_codes.h"
#include "protocol/speed_codes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nocta;
using namespace std::chrono_literals;

namespace {

using Clock = ShareRelay::Clock;
using Bytes = std::vector<std::uint8_t>;

TEST(ShareRelay, HeldBytesKeepTheirPausesAndADelayIsNotHandedOn) {
    const Clock::time_point t0{};
    const struct {
        const char* name;
        Clock::duration gap;    // between the two bytes' arrivals
        Clock::duration delay;  // how late the first one went out
        Clock::duration after;  // the second goes out this long after the first
    } cases[] = {
        {"a request's 10 ms pause after a held byte", 10ms, 40ms, 10ms},
        {"a 15 ms pause, nothing held", 15ms, 0ms, 15ms},
        {"a long pause after a held byte: the delay is not handed on", 500ms, 40ms, 20ms},
        {"a block's answer 33 ms on, the one before 1 ms late", 33ms, 1ms, 20ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto due = ShareRelay::replayDue(t0, t0 + c.delay, t0 + c.gap);
        EXPECT_EQ(due - (t0 + c.delay), c.after);
    }
    // A frame's 72 answers, each relayed 1 ms late: the lateness stays 1 ms, not 72.
    Clock::time_point sent = t0;
    Clock::time_point arrived = t0;
    for (int block = 0; block < 72; ++block) {
        const auto next = arrived + 33ms;
        sent = std::max(ShareRelay::replayDue(arrived, sent, next), next) + 1ms;
        arrived = next;
    }
    EXPECT_EQ(sent - arrived, 1ms);
}

std::vector<std::uint8_t> request(std::uint8_t opener, std::uint8_t address) {
    return {cmd::AddressPrefix,
            address,
            static_cast<std::uint8_t>(address + cmd::AddressPrefixOffset),
            opener,
            cmd::reqParam,
            static_cast<std::uint8_t>(opener + cmd::reqParam + address)};
}

TEST(ShareTracker, ATransactionIsOpenFromItsRequestToItsLastReplyByte) {
    const Clock::time_point t{std::chrono::seconds(100)};
    ShareTracker tracker;
    EXPECT_FALSE(tracker.open(t));

    // A readback: open until the reply's ninth byte.
    tracker.purged();
    tracker.clientBytes(request(cmd::reqReadSettings, 3), t);
    EXPECT_TRUE(tracker.open(t));
    tracker.lineBytes(std::vector<std::uint8_t>(8, 0), t);
    EXPECT_TRUE(tracker.open(t));
    tracker.lineBytes(std::vector<std::uint8_t>(1, 0), t);
    EXPECT_FALSE(tracker.open(t));

    // A command: open only while its bytes come.
    tracker.clientBytes(Bytes{cmd::cmdFreeze, 0}, t);
    EXPECT_TRUE(tracker.open(t));
    tracker.clientBytes(Bytes{cmd::cmdFreeze}, t);
    EXPECT_FALSE(tracker.open(t));

    // A frame: open through every block and its answer, shut by the last "next".
    tracker.purged();
    tracker.clientBytes(request(cmd::reqReadFrame, 3), t);
    tracker.lineBytes(Bytes{cmd::frameStart}, t);
    const std::vector<std::uint8_t> block(kBlockBytes, 0x10);
    for (int b = 0; b < kFrameBlocks; ++b) {
        EXPECT_TRUE(tracker.open(t)) << "block " << b;
        tracker.lineBytes(block, t);
        if (b == 5) {
            tracker.clientBytes(Bytes{cmd::blkResend}, t);
            tracker.lineBytes(block, t);
        }
        tracker.clientBytes(Bytes{cmd::blkNext}, t);
    }
    EXPECT_FALSE(tracker.open(t));

    // A stop ends a frame; silence ends one the client left.
    tracker.purged();
    tracker.clientBytes(request(cmd::reqReadFrame, 3), t);
    tracker.lineBytes(Bytes{cmd::frameStart}, t);
    tracker.lineBytes(block, t);
    tracker.clientBytes(Bytes{cmd::blkStop}, t);
    EXPECT_FALSE(tracker.open(t));
    tracker.purged();
    tracker.clientBytes(request(cmd::reqReadFrame, 3), t);
    EXPECT_TRUE(tracker.open(t + ShareTracker::kSilence - 1ms));
    EXPECT_FALSE(tracker.open(t + ShareTracker::kSilence));

    // The loop-back test: the client's 753 bytes, then the camera's 754.
    tracker.reset();
    tracker.purged();
    tracker.clientBytes(Bytes{cmd::reqLoopback}, t);
    tracker.clientBytes(std::vector<std::uint8_t>(753, 0x55), t);
    tracker.lineBytes(std::vector<std::uint8_t>(753, 0x55), t);
    EXPECT_TRUE(tracker.open(t));
    tracker.lineBytes(Bytes{0x20}, t);
    EXPECT_FALSE(tracker.open(t));
}

// What tells the relay the cameras took a speed: a set-speed request whole with its sum right,
// or a camera's reply come whole.
TEST(ShareTracker, SaysWhenTheCamerasTookASpeed) {
    const Clock::time_point t{std::chrono::seconds(100)};
    const std::uint8_t code921600 = *speedCode(921600);
    Bytes asked = request(cmd::reqSetSpeed, 3);
    asked[4] = code921600;
    asked[5] = static_cast<std::uint8_t>(cmd::reqSetSpeed + code921600 + 3);
    Bytes badSum = asked;
    ++badSum[5];
    const struct {
        const char* name;
        Bytes client;
        std::size_t replyBytes;
        std::optional<std::int32_t> speed;
        bool answered;
    } cases[] = {
        {"a set-speed request", asked, 0, 921600, false},
        {"a set-speed request with a wrong sum", badSum, 0, std::nullopt, false},
        {"a readback answered whole", request(cmd::reqReadSettings, 3), cmd::settingsReplySize,
         std::nullopt, true},
        {"a readback answered in part", request(cmd::reqReadSettings, 3),
         cmd::settingsReplySize - 1, std::nullopt, false},
        {"a readback unanswered", request(cmd::reqReadSettings, 3), 0, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShareTracker tracker;
        tracker.purged();
        tracker.clientBytes(c.client, t);
        tracker.lineBytes(Bytes(c.replyBytes, 0), t);
        EXPECT_EQ(tracker.takeSpeedAsked(), c.speed);
        EXPECT_EQ(tracker.takeAnswered(), c.answered);
        EXPECT_EQ(tracker.takeSpeedAsked(), std::nullopt) << "taken once";
        EXPECT_FALSE(tracker.takeAnswered()) << "taken once";
    }
}

// Where the relay makes a request's pauses again: after every byte of a request or command but
// its last, and nowhere in a frame's answers or the loop-back frame.
TEST(ShareTracker, SaysWhereARequestsPausesBelong) {
    const Clock::time_point t{std::chrono::seconds(100)};
    ShareTracker tracker;
    const auto pausesAfter = [&](const Bytes& bytes) {
        std::vector<bool> out;
        for (const std::uint8_t b : bytes) {
            tracker.clientBytes(Bytes{b}, t);
            out.push_back(tracker.midRequest());
        }
        return out;
    };
    tracker.purged();
    EXPECT_EQ(pausesAfter(request(cmd::reqReadFrame, 3)),
              (std::vector<bool>{true, true, true, true, true, false}));
    tracker.lineBytes(Bytes{cmd::frameStart}, t);
    tracker.lineBytes(Bytes(kBlockBytes, 0), t);
    EXPECT_EQ(pausesAfter(Bytes{cmd::blkNext}), std::vector<bool>{false}) << "a block's answer";
    tracker.reset();
    EXPECT_EQ(pausesAfter(Bytes{cmd::cmdFreeze, 0, cmd::cmdFreeze}),
              (std::vector<bool>{true, true, false}));
    tracker.purged();
    EXPECT_EQ(pausesAfter(Bytes{cmd::reqLoopback, 0x55, 0x55}),
              (std::vector<bool>{false, false, false}));
}

}  // namespace
