// The camera's time-outs and its reading of the stream, on a clock the test moves by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "camsim/virtual_camera.h"
#include "camsim/wire_codes.h"

namespace nocta::camsim {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Every call hands the camera the fixture's own `t`, so a limit can be tested to the millisecond
// without waiting.
class CamsimLogic : public ::testing::Test {
protected:
    // Bytes arriving `after` the previous ones; returns what the camera sends at once.
    Bytes feed(const Bytes& bytes, std::chrono::milliseconds after = 20ms, bool garbled = false) {
        // The pause comes before the bytes, and all bytes of one call share one arrival time.
        t += after;
        camera.receive(bytes, t, garbled);
        return drain();
    }
    // Taking the output also tells the camera that it left at `t`, which is the moment its wait
    // for an answer counts from.
    Bytes drain() {
        const auto out = camera.pendingOutput();
        Bytes sent(out.begin(), out.end());
        camera.consumeOutput(sent.size(), t);
        return sent;
    }
    // Moves time on without bytes and without taking output, so a queued block stays queued.
    void pass(std::chrono::milliseconds d) {
        t += d;
        camera.advance(t);
    }

    VirtualCamera camera;
    Clock::time_point t = Clock::time_point{} + 1h;
};

TEST_F(CamsimLogic, AnswerAwaitedOneSecondFromWhenTheBlockLeft) {
    t += 20ms;
    // Not sent through feed(), which would drain the block at once; here it has to stay queued
    // during the next five seconds.
    camera.receive(Bytes{0xE6, 0x01, 0xE7}, t, false);
    pass(5s);  // the block has not left yet (a slow paced line): no time-out runs
    // A block is its pixels and a sum, 3009 bytes together; the first one has the start byte ahead
    // of it.
    EXPECT_EQ(drain().size(), 1u + 3009u);
    // 999 ms is still in time and brings the next block, whose leaving starts a new wait. The full
    // 1000 ms that follow are too late, so the download is abandoned, yet the settings request is
    // still answered with its nine bytes.
    pass(999ms);
    EXPECT_EQ(feed({0xFF}, 0ms).size(), 3009u);
    pass(1000ms);
    EXPECT_TRUE(feed({0xFF}, 0ms).empty());
    EXPECT_EQ(camera.stats().framesAbandoned, 1);
    EXPECT_EQ(feed({0xF2, 0x01, 0xF3}).size(), 9u);
}

TEST_F(CamsimLogic, UnfinishedFrameForgottenAfterOneSecond) {
    feed({0xC0, 0x05});
    feed({0xC5}, 1000ms);
    EXPECT_TRUE(camera.accepted().empty());
    // The second is counted from the previous byte, not from the start of the frame: this one
    // takes 999 + 999 = 1998 ms and is accepted.
    feed({0xC0});
    feed({0x06}, 999ms);
    feed({0xC6}, 999ms);
    ASSERT_EQ(camera.accepted().size(), 1u);
    EXPECT_EQ(camera.state().exposure, 6);
}

TEST_F(CamsimLogic, GarbledByteBreaksTheFrame) {
    feed({0xC0, 0x05});
    // 0xC5 is the right checksum, as 0xC0 + 0x05 = 0xC5, so only the garbled flag can have the
    // frame dropped.
    feed({0xC5}, 20ms, true);
    EXPECT_TRUE(camera.accepted().empty());
    feed({0xC0, 0x05, 0xC5});
    EXPECT_EQ(camera.state().exposure, 5);
}

TEST_F(CamsimLogic, RequestEndsTheDownload) {
    EXPECT_EQ(feed({0xE6, 0x01, 0xE7}).size(), 3010u);
    EXPECT_EQ(feed({0xF2, 0x01, 0xF3}).size(), 9u);
    // After the other request 0xFF no longer asks for a block, and the download counts as
    // abandoned.
    EXPECT_TRUE(feed({0xFF}).empty());
    EXPECT_EQ(camera.stats().framesAbandoned, 1);
}

TEST_F(CamsimLogic, UnfinishedLoopbackDropped) {
    feed({0x0F});
    feed(Bytes(700, 0x55));
    pass(1000ms);
    // 700 + 53 makes the full 753 bytes, so without the second's pause these would complete the
    // loop-back.
    EXPECT_TRUE(feed(Bytes(53, 0x55)).empty());
    EXPECT_EQ(camera.stats().loopbacks, 0);
}

// What a strict camera holds against the panel, and what it lets pass.
TEST(CamsimStrict, RecordsMissingPausesAndWrongPrefixes) {
    struct Arrival {
        Bytes bytes;
        std::chrono::milliseconds after;         // since the previous arrival
        std::chrono::milliseconds unsure = 0ms;  // how long before it was read it may have come
    };
    struct Case {
        const char* name;
        bool addressedMode;
        std::vector<Arrival> arrivals;
        std::size_t violations;
    };
    const Bytes pattern(753, 0x55);
    // Gaps of 11 ms pass and 2 ms does not; a command in one write lacks both its pauses and
    // counts twice. Block answers need no pause. A wrong prefix counts once for the frame, not
    // once per byte: 224 (0xE0) must come plain even in addressed mode, 228 (0xE4) must have the
    // prefix even outside it.
    const Case cases[] = {
        {"paced command", false, {{{0xC0}, 20ms}, {{0x05}, 11ms}, {{0xC5}, 11ms}}, 0},
        {"command in one write", false, {{{0xC0, 0x05, 0xC5}, 20ms}}, 2},
        {"one gap too short", false, {{{0xC0}, 20ms}, {{0x05}, 2ms}, {{0xC5}, 11ms}}, 1},
        {"late reader: bytes read together may have come apart",
         false,
         {{{0xC0}, 20ms}, {{0x05, 0xC5}, 25ms, 25ms}},
         0},
        {"request's checksum then the block answers, unpaced",
         false,
         {{{0xE6}, 20ms}, {{0x01}, 11ms}, {{0xE7}, 11ms}, {{0xFF}, 1ms}, {{0xF8}, 1ms}},
         0},
        {"loop-back pattern", false, {{Bytes{0x0F}, 20ms}, {pattern, 50ms}}, 0},
        {"224 with the prefix",
         true,
         {{{0x55}, 20ms},
          {{0x00}, 11ms},
          {{0x40}, 11ms},
          {{0xE0}, 11ms},
          {{0x01}, 11ms},
          {{0xE1}, 11ms}},
         1},
        {"prefixed while addressed mode is off",
         false,
         {{{0x55}, 20ms},
          {{0x00}, 11ms},
          {{0x40}, 11ms},
          {{0xC0}, 11ms},
          {{0x05}, 11ms},
          {{0xC5}, 11ms}},
         1},
        {"228 carries the prefix whatever the mode",
         false,
         {{{0x55}, 20ms},
          {{0x00}, 11ms},
          {{0x40}, 11ms},
          {{0xE4}, 11ms},
          {{0x01}, 11ms},
          {{0xE5}, 11ms}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new camera for each row, so violations do not add up across rows.
        VirtualCamera camera({.strict = true});
        CameraState state = camera.state();
        // Set directly, because a command switching the mode would itself be traffic for the
        // strict camera to judge.
        state.addressedMode = c.addressedMode;
        camera.setState(state);
        Clock::time_point t = Clock::time_point{} + 1h;
        for (const auto& a : c.arrivals) {
            t += a.after;
            // The last argument is the earliest time the bytes may have come. For the late reader
            // it is t - 25 ms, which leaves room for the missing pauses; with `unsure` at zero it
            // is `t` itself.
            camera.receive(a.bytes, t, false, t - a.unsure);
            // The block must have left before 0xFF and 0xF8 arrive as answers to it.
            camera.consumeOutput(camera.pendingOutput().size(), t);
        }
        std::string seen;
        for (const auto& v : camera.violations()) {
            seen += v.what + "; ";
        }
        EXPECT_EQ(camera.violations().size(), c.violations) << seen;
    }
}

}  // namespace
}  // namespace nocta::camsim
