// Each fault of the plan once, set as on the command line, checked byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "camera_fixture.h"

namespace nocta::camsim::test {
namespace {

using CamsimWire = CameraFixture;

// The third byte of a three-byte command is the low byte of the sum of the first two, here 0xF2 +
// 0x01 = 0xF3.
const Bytes kReadSettings{0xF2, 0x01, 0xF3};
const Bytes kReadFrame{0xE6, 0x01, 0xE7};
const Bytes kDefaultSettings{0xFF, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x80, 0x80};

// Shifts the sum, the last byte of a block, and leaves the pixels alone. The cast wraps it, so
// 0xFF with a delta of 1 becomes 0x00. The block must not be empty; it is taken by value, so the
// caller's copy stays good.
Bytes withSum(Bytes block, int delta) {
    block.back() = static_cast<std::uint8_t>(block.back() + delta);
    return block;
}

// The opener 0x0F and the frame after it. A faultless camera echoes both, so the same bytes serve
// as request and as expected reply.
Bytes loopback(std::uint8_t pattern) {
    return concat({0x0F}, CameraFixture::loopbackFrame(pattern));
}

// The specs go into one plan in the order listed, which matters for "none". The script runs
// outside the fixture class, so it can reach just the fixture's public members.
struct FaultCase {
    const char* name;
    std::vector<const char*> faults;
    std::function<void(CameraFixture&)> script;
};

class FaultTest : public CameraFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, BytesAsPlanned) {
    FaultPlan plan;
    // The plan has to be complete before the camera starts, since it is handed over with the
    // host's options. addFault gives something that tests true when it rejects a spec.
    for (const char* spec : GetParam().faults) {
        ASSERT_FALSE(addFault(plan, spec)) << spec;
    }
    // A failed ASSERT inside startCamera returns from that function alone; without this wrapper
    // the script would go on with a line that may not exist.
    ASSERT_NO_FATAL_FAILURE(startCamera({}, plan));
    GetParam().script(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Camsim, FaultTest,
    ::testing::Values(
        FaultCase{"Silent",
                  {"silent"},
                  [](CameraFixture& f) {
                      f.exchange(kReadSettings, {});
                      f.exchange(kReadFrame, {});
                      f.exchange(loopback(0x55), {});
                      // Silence mutes the replies, not the camera: the command is still carried
                      // out, which the exposure shows.
                      f.exchange({0xC0, 0x04, 0xC4}, {});
                      EXPECT_EQ(f.host_->state().exposure, 4);
                  }},
        FaultCase{
            "WrongMarker",
            {"marker=0xFE"},
            [](CameraFixture& f) {
                f.exchange(kReadSettings, {0xFE, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x80, 0x80});
            }},
        FaultCase{"ShortSettings",
                  {"short-settings=5"},
                  [](CameraFixture& f) {
                      f.exchange(kReadSettings, {0xFF, 0x00, 0x00, 0x06, 0x00});
                  }},
        FaultCase{"GarbageBeforeReplies",
                  {"garbage=3"},
                  [](CameraFixture& f) {
                      f.exchange(kReadSettings, concat({0x3C, 0xC3, 0x5A}, kDefaultSettings));
                      f.exchange(kReadFrame, concat({0x3C, 0xC3, 0x5A, 0xAA}, f.block(1)));
                      // Ends the download begun above, so the loop-back is not sent in the middle
                      // of one.
                      f.exchange({0xF8}, {});
                      f.exchange(loopback(0x00), concat({0x3C, 0xC3, 0x5A}, loopback(0x00)));
                  }},
        FaultCase{"WrongStartByte",
                  {"start=0x55"},
                  [](CameraFixture& f) { f.exchange(kReadFrame, concat({0x55}, f.block(1))); }},
        FaultCase{"MissingStartByte",
                  {"start=none"},
                  [](CameraFixture& f) { f.exchange(kReadFrame, f.block(1)); }},
        FaultCase{"BadSumOnce",
                  {"bad-sum=2"},
                  [](CameraFixture& f) {
                      f.exchange(kReadFrame, concat({0xAA}, f.block(1)));
                      // Block 2 first goes out with its sum one too high. The resend request 0xF0
                      // brings it with the right sum, and 0xFF then moves on to block 3.
                      f.exchange({0xFF}, withSum(f.block(2), 1));
                      f.exchange({0xF0}, f.block(2));
                      f.exchange({0xFF}, f.block(3));
                  }},
        FaultCase{"BadSumAlways",
                  {"bad-sum=1,always"},
                  [](CameraFixture& f) {
                      f.exchange(kReadFrame, concat({0xAA}, withSum(f.block(1), 1)));
                      // With "always" the resends carry the wrong sum too, so asking again does
                      // not help.
                      f.exchange({0xF0}, withSum(f.block(1), 1));
                      f.exchange({0xF0}, withSum(f.block(1), 1));
                  }},
        FaultCase{"ShortBlock",
                  {"short-block=1"},
                  [](CameraFixture& f) {
                      // Every second byte and the sum are lost on the line.
                      const Bytes full = f.block(1);
                      Bytes arrived;
                      // Keeps the even indexes. A full block is 3008 pixels and a sum, 3009 bytes;
                      // the sum sits at index 3008, also even, and the i + 1 test is what leaves
                      // it out. Indexes 0 to 3006 give 1504 bytes.
                      for (std::size_t i = 0; i + 1 < full.size(); i += 2) {
                          arrived.push_back(full[i]);
                      }
                      ASSERT_EQ(arrived.size(), 1504u);
                      f.exchange(kReadFrame, concat({0xAA}, arrived));
                      // The fault strikes once: the resend arrives whole. The bytes lost are 3009
                      // - 1504 = 1505.
                      f.exchange({0xF0}, full);
                      EXPECT_EQ(f.host_->stats().bytesLost, 1505u);
                  }},
        FaultCase{"PausesKeepEveryByte",
                  {"stall=1:20,2:20", "echo-stall=1:20"},
                  [](CameraFixture& f) {
                      f.exchange(kReadFrame, concat({0xAA}, f.block(1)));
                      f.exchange({0xFF}, f.block(2));
                      f.exchange({0xF8}, {});
                      f.exchange(loopback(0x55), loopback(0x55));
                  }},
        FaultCase{"SilenceAfterBlock",
                  {"silence-after=2"},
                  [](CameraFixture& f) {
                      f.exchange(kReadFrame, concat({0xAA}, f.block(1)));
                      f.exchange({0xFF}, f.block(2));
                      // Block 3 is asked for and never comes, yet unlike under "silent" the
                      // settings request after it is answered.
                      f.exchange({0xFF}, {});
                      f.exchange(kReadSettings, kDefaultSettings);  // listening again
                  }},
        FaultCase{"BadEchoInPassTwo",
                  {"bad-echo=2"},
                  [](CameraFixture& f) {
                      f.exchange(loopback(0x55), loopback(0x55));
                      Bytes wrong = loopback(0xFF);
                      // The index counts the opener as 0. One byte of the second echo differs; the
                      // first and third echoes come back intact, so the fault is tied to its pass.
                      wrong[377] = 0xFE;
                      f.exchange(loopback(0xFF), wrong);
                      f.exchange(loopback(0x00), loopback(0x00));
                  }},
        FaultCase{"MissingFinalEcho",
                  {"no-final-echo"},
                  [](CameraFixture& f) {
                      Bytes echo = loopback(0x55);
                      // The closing 0x20 of the frame is the byte that stays away.
                      echo.pop_back();
                      f.exchange(loopback(0x55), echo);
                  }},
        FaultCase{"RefusedCodeKeepsTheSetting",
                  {"refuse=0xC0"},
                  [](CameraFixture& f) {
                      // An accepted command gets no reply either, so the refusal can be seen only
                      // in the camera's state.
                      f.exchange({0xC0, 0x04, 0xC4}, {});
                      f.exchange({0xC6, 0x02, 0xC8}, {});
                      EXPECT_EQ(f.host_->state().exposure, 0) << "exposure refused";
                      EXPECT_EQ(f.host_->state().sharpness, 2) << "other commands taken";
                  }},
        FaultCase{"NoneClearsThePlan",
                  {"silent", "marker", "none"},
                  [](CameraFixture& f) { f.exchange(kReadSettings, kDefaultSettings); }}),
    [](const auto& c) { return std::string(c.param.name); });

// A pause holds the output where the plan says: after 1000 bytes of a block, after 377 of an
// echo; what follows comes only once it is over.
TEST_F(CamsimWire, APauseHoldsTheRestBack) {
    FaultPlan plan;
    // Both specs add to the same plan: one pause for block 1, one for the first echo, 150 ms each.
    ASSERT_FALSE(addFault(plan, "stall=1:150"));
    ASSERT_FALSE(addFault(plan, "echo-stall=1:150"));
    ASSERT_NO_FATAL_FAILURE(startCamera({}, plan));
    struct Reply {
        const char* name;
        Bytes request;
        Bytes reply;
        std::size_t before;  // bytes that come before the pause
    };
    // The block's 1000 bytes are counted after the start byte, hence the 1 +, while the echo's 377
    // include its opener. block(1) needs the running camera, so the table is built after the
    // start.
    const Reply replies[] = {
        {"a block", kReadFrame, concat({0xAA}, block(1)), 1 + 1000},
        {"an echo", loopback(0x55), loopback(0x55), 377},
    };
    for (const Reply& r : replies) {
        SCOPED_TRACE(r.name);
        // Sent directly because exchange() reads the whole reply in one go, which would hide where
        // the pause falls.
        line_->send(r.request);
        EXPECT_EQ(line_->read(r.before), Bytes(r.reply.begin(), r.reply.begin() + r.before));
        const auto paused = std::chrono::steady_clock::now();
        EXPECT_EQ(line_->read(r.reply.size() - r.before),
                  Bytes(r.reply.begin() + r.before, r.reply.end()));
        // A lower bound only, so a slow machine does not fail the test.
        EXPECT_GE(std::chrono::steady_clock::now() - paused, std::chrono::milliseconds(150));
        // Stops the download before the loop-back of the next row is sent.
        if (r.request == kReadFrame) {
            line_->send({0xF8});
        }
    }
}

// Paced output leaves no faster than 10 bits a byte: 754 echo bytes at 115200 baud take at
// least 65.4 ms after the camera could first have sent anything.
TEST_F(CamsimWire, PacingKeepsToTheLineRate) {
    FaultPlan plan;
    plan.pace = true;
    // The client's end opens at the same 115200, since bytes at another speed would be garbled.
    ASSERT_NO_FATAL_FAILURE(startCamera({.baud = 115200}, plan));
    const Bytes request = loopback(0x00);
    // The last byte is held back so that the clock is read before the request is complete; the
    // measured time then cannot start later than the echo.
    line_->send(Bytes(request.begin(), request.end() - 1));
    const auto lastByteSent = std::chrono::steady_clock::now();
    line_->send({request.back()});
    EXPECT_EQ(line_->read(request.size()), request);
    const auto took = std::chrono::steady_clock::now() - lastByteSent;
    // 7540 bits at 115200 baud come to 65451 microseconds, rounded down by the integer division.
    // The LL keeps the product, 7,540,000,000, from overflowing a 32-bit int.
    EXPECT_GE(took, std::chrono::microseconds(754 * 10 * 1'000'000LL / 115200));
}

}  // namespace
}  // namespace nocta::camsim::test
