// The share tracker on a client's transactions the service must not break into, and on those it
// must not wait for: how long each stays open, what opens nothing, and what the line gives back.
#include "service/share_tracker.h"

#include "protocol/command_codes.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace nocta {
namespace {

using namespace std::chrono_literals;
using Clock = ShareTracker::Clock;
using Bytes = std::vector<std::uint8_t>;

const Clock::time_point t0{std::chrono::hours(1)};
const Bytes kFrameRequest{cmd::reqReadFrame, cmd::reqParam, 0xE7};
const Bytes kReadback{cmd::reqReadSettings, cmd::reqParam, 0xF3};

Bytes block(std::uint8_t grey) {
    Bytes b(cmd::blockBytes, grey);
    b.back() = static_cast<std::uint8_t>(std::accumulate(b.begin(), b.end() - 1, 0));
    return b;
}
Bytes head(const Bytes& b, std::size_t n) {
    return {b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)};
}
// A settings reply whose night fields stand at `fields`.
Bytes reply(std::uint8_t fields) {
    return {cmd::settingsMarker, 5, 8, 2, 0, 1, fields, 0x83, 0};
}

// The service never polls inside a client's frame while the camera pauses, however long, as
// long as the client's own waits go on; past them the frame is over, and what comes late opens
// nothing again.
TEST(ShareTracking, KeepsAFrameOpenThroughACameraStallAndEndsItPastTheClientsWaits) {
    const struct {
        const char* name;
        std::uint8_t fields;      // night fields the client's readback saw
        std::vector<Bytes> line;  // the camera's bytes after the start byte, before it stalls
        bool resend;              // the client asked for the block again before the stall
        Clock::duration stall;    // open all through it
        Clock::duration over;     // closed by then
    } cases[] = {
        {"a pause inside a block", 0, {head(block(3), 1000)}, false, 5500ms, 10s},
        {"a pause after a resend", 0, {head(block(3), 1000)}, true, 5500ms, 10s},
        {"a pause before the next block", 0, {block(3)}, false, 5500ms, 10s},
        {"the start byte at 12 night fields", 12, {}, false, 80s, 90s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShareTracker tracker;
        tracker.purged();
        tracker.clientBytes(kReadback, t0);
        tracker.lineBytes(reply(c.fields), t0);
        tracker.purged();
        tracker.clientBytes(kFrameRequest, t0);
        Clock::time_point last = t0;
        if (c.fields == 0) {
            tracker.lineBytes(Bytes{cmd::frameStart}, t0);
        }
        for (const Bytes& bytes : c.line) {
            tracker.lineBytes(bytes, t0);
        }
        if (c.line.size() == 1 && c.line[0].size() == cmd::blockBytes) {
            tracker.clientBytes(Bytes{cmd::blkNext}, t0);
        }
        if (c.resend) {
            last = t0 + 120ms;
            tracker.purged();
            tracker.clientBytes(Bytes{cmd::blkResend}, last);
        }
        EXPECT_TRUE(tracker.open(last + c.stall));
        EXPECT_TRUE(tracker.frameOpen());
        EXPECT_FALSE(tracker.open(last + c.over));
        // The camera's late bytes after the client has given up open nothing.
        tracker.lineBytes(block(3), last + c.over);
        EXPECT_FALSE(tracker.open(last + c.over));
        EXPECT_FALSE(tracker.frameOpen());
    }
}

// Bytes that make no command or request, or a request the camera drops, leave the line free at
// once: the service's polls come back, not after a silence.
TEST(ShareTracking, OpensNothingForJunkOrARequestTheCameraDrops) {
    const struct {
        const char* name;
        Bytes client;
    } cases[] = {
        {"bytes that are no command", {0x13, 0x37}},
        {"a frame request with a wrong sum", {cmd::reqReadFrame, cmd::reqParam, 0x00}},
        {"a readback behind a broken prefix",
         {cmd::AddressPrefix, 5, 0x00, cmd::reqReadSettings, cmd::reqParam, 0xF8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShareTracker tracker;
        tracker.purged();
        tracker.clientBytes(c.client, t0);
        EXPECT_FALSE(tracker.open(t0 + 1ms));
        EXPECT_FALSE(tracker.awaitingLine());
    }
    // Bytes of no known command open nothing, but keep a command's pauses: a camera may read
    // any byte as a code, its parameter and its sum.
    {
        ShareTracker junk;
        std::vector<bool> paced;
        for (int i = 0; i < 4; ++i) {
            junk.clientBytes(Bytes{0x01}, t0);
            paced.push_back(junk.midRequest());
            EXPECT_FALSE(junk.open(t0));
        }
        EXPECT_EQ(paced, (std::vector<bool>{true, true, false, true}));
    }
    // Junk in place of a block's answer ends the frame.
    ShareTracker tracker;
    tracker.purged();
    tracker.clientBytes(kFrameRequest, t0);
    tracker.lineBytes(Bytes{cmd::frameStart}, t0);
    tracker.lineBytes(block(4), t0);
    tracker.clientBytes(Bytes{0x13}, t0);
    EXPECT_FALSE(tracker.open(t0 + 1ms));
    EXPECT_FALSE(tracker.frameOpen());
}

// A short block's resend is the client's answer, not a command: it is not paced as a request's
// byte, and the frame goes on to its blocks; a request after a frame the client gave up is
// followed in its turn.
TEST(ShareTracking, FollowsAResendAfterAShortBlockAndARequestAfterAnAbandonedFrame) {
    ShareTracker tracker;
    tracker.purged();
    tracker.clientBytes(kFrameRequest, t0);
    tracker.lineBytes(Bytes{cmd::frameStart}, t0);
    tracker.lineBytes(head(block(5), 1504), t0);
    tracker.purged();
    tracker.clientBytes(Bytes{cmd::blkResend}, t0 + 150ms);
    EXPECT_FALSE(tracker.midRequest());
    EXPECT_TRUE(tracker.awaitingLine());
    tracker.lineBytes(block(5), t0 + 500ms);
    EXPECT_TRUE(tracker.takeAnswered());
    tracker.clientBytes(Bytes{cmd::blkNext}, t0 + 500ms);
    EXPECT_TRUE(tracker.awaitingLine());
    // The client gives this frame up and reads the settings.
    tracker.lineBytes(block(6), t0 + 800ms);
    tracker.takeAnswered();
    tracker.purged();
    tracker.clientBytes(kReadback, t0 + 900ms);
    EXPECT_TRUE(tracker.open(t0 + 900ms));
    EXPECT_TRUE(tracker.awaitingLine());
    EXPECT_FALSE(tracker.frameOpen());
    tracker.lineBytes(reply(0), t0 + 910ms);
    EXPECT_TRUE(tracker.takeAnswered());
    EXPECT_FALSE(tracker.open(t0 + 910ms));
}

// Between a prefix and its request's opener (a pause and a purge) the line is the client's, and
// on a line that gives the client's bytes back, the echo is no reply.
TEST(ShareTracking, HoldsTheLineAfterAPrefixAndTakesNoEchoForAReply) {
    ShareTracker tracker;
    tracker.clientBytes(Bytes{cmd::AddressPrefix, 5, 0x45}, t0);
    EXPECT_TRUE(tracker.open(t0 + 10ms));
    tracker.purged();
    tracker.clientBytes(Bytes{cmd::reqReadSettings, cmd::reqParam, 0xF8}, t0 + 20ms);
    tracker.lineBytes(Bytes{cmd::reqReadSettings, cmd::reqParam, 0xF8}, t0 + 21ms);
    tracker.lineBytes(head(reply(0), 6), t0 + 22ms);
    EXPECT_FALSE(tracker.takeAnswered());
    EXPECT_TRUE(tracker.open(t0 + 22ms));
    tracker.lineBytes(Bytes{0x83, 0, 0}, t0 + 23ms);
    EXPECT_TRUE(tracker.takeAnswered());
    EXPECT_FALSE(tracker.open(t0 + 23ms));
}

}  // namespace
}  // namespace nocta
