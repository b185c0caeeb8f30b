// The wire parser: what bytes from either side make, fed as the traffic log and the share port
// feed it (whole reads, or bytes as they come with purges and give-ups between).
#include "protocol/wire_parser.h"
#include "support/wire_text.h"

#include <gtest/gtest.h>

#include <numeric>

namespace nocta {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

// One thing that happens on the line. The bytes matter for Pc, Camera and Drop only, and ms is the
// time since a common start, not since the step before. Where a case gives no times, all its steps
// fall at 0.
struct Step {
    enum Kind { Pc, Camera, Purge, ReadEnd, Abandon, Drop } kind;
    Bytes bytes;
    int ms = 0;
};
// These short makers let a case read in the order of the exchange: who sent what, and where a
// purge, the end of a read or a give-up came between.
Step pc(Bytes b, int ms = 0) {
    return {Step::Pc, std::move(b), ms};
}
Step cam(Bytes b, int ms = 0) {
    return {Step::Camera, std::move(b), ms};
}
Step purge(int ms = 0) {
    return {Step::Purge, {}, ms};
}
// The end of a read that brought no more. If a reply is still incomplete, this is where the parser
// reports it as short, with the bytes it has so far.
Step readEnd(int ms = 0) {
    return {Step::ReadEnd, {}, ms};
}
// Gives up whatever is under way. An open frame is closed with its block reported short, and half
// a PC header comes out as noise.
Step abandon(int ms = 0) {
    return {Step::Abandon, {}, ms};
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every pixel has the same grey, and the last byte holds the low eight bits of the pixels' sum.
// The bad sum is one higher, which can never match by wrapping round: where FF would be right, it
// gives 00.
Bytes block(std::uint8_t grey, bool goodSum = true) {
    Bytes b(cmd::blockBytes, grey);
    const int sum = std::accumulate(b.begin(), b.begin() + cmd::blockPixels, 0);
    b.back() = static_cast<std::uint8_t>(sum + (goodSum ? 0 : 1));
    return b;
}
// Takes from up to but not including to, so part(b, 0, 1000) and part(b, 1000, 3009) together make
// the whole block with no byte lost or doubled.
Bytes part(const Bytes& b, std::size_t from, std::size_t to) {
    return {b.begin() + static_cast<std::ptrdiff_t>(from),
            b.begin() + static_cast<std::ptrdiff_t>(to)};
}
// The pattern fills all but the last byte, which is the blank whatever the pattern. The frame has
// 753 bytes, as the cuts at 100 and 753 in the cases below rely on.
Bytes loopbackFrame(std::uint8_t pattern) {
    Bytes b(cmd::loopbackFrameBytes, pattern);
    b.back() = cmd::loopbackBlank;
    return b;
}
// One marker byte goes ahead of the frame, so a full echo is 754 bytes. An echo with the marker
// but another pattern is still a whole reply, reported as one that differs.
Bytes loopbackEcho(std::uint8_t pattern) {
    return Bytes{cmd::loopbackEcho} + loopbackFrame(pattern);
}
// A short command is opener, parameter and the low eight bits of their sum: F2 + 01 = F3, and E6 +
// 01 = E7 below. After an address prefix the address counts as well, so the same request to
// address 5 ends in F8, and E4 01 to C8 ends in AD (the sum is 1AD).
const Bytes kReadback{0xF2, 0x01, 0xF3};
const Bytes kFrameRequest{0xE6, 0x01, 0xE7};
// Nine bytes beginning with the marker FF. A reply with another first byte is still taken whole,
// but reported as marker wrong.
const Bytes kReply{0xFF, 5, 8, 2, 0, 1, 0x8A, 0x83, 0};

// The caller owns the parser, so a test can ask for its state after the steps. Events are gathered
// call by call in step order, which makes the result one list for both sides of the line.
std::vector<std::string> run(WireParser& parser, const std::vector<Step>& steps) {
    test::WholeEvents out;
    for (const Step& s : steps) {
        const WireParser::Time at = milliseconds(s.ms);
        switch (s.kind) {
            case Step::Pc:
                out.add(parser.pc(s.bytes, at));
                break;
            case Step::Camera:
                out.add(parser.camera(s.bytes, at));
                break;
            case Step::Purge:
                out.add(parser.purged(at));
                break;
            case Step::ReadEnd:
                out.add(parser.readEnded(at));
                break;
            case Step::Abandon:
                out.add(parser.abandon(at));
                break;
            case Step::Drop:
                out.add(parser.dropped(s.bytes, at));
                break;
        }
    }
    return out.lines();
}

// The name becomes the test's name and must therefore be unique and made of letters, digits and
// underscores. The wanted events are compared whole: order, wording and number.
struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> want;
};

class Parsing : public ::testing::TestWithParam<Case> {};

TEST_P(Parsing, GivesTheEventsOfTheExchange) {
    // Each case gets a new parser, since an open frame or a learned echo would otherwise carry
    // over into the next one.
    WireParser parser;
    EXPECT_EQ(run(parser, GetParam().steps), GetParam().want);
}

// The cases fix when a waiting reply ends: at its last byte, at a purge, at the end of a read, at
// a give-up, or at a PC byte, as where C0 after two reply bytes gives "short 2 of 9". A command
// inside an incomplete block leaves the frame open, and 1000 + 2009 bytes still make block 1. The
// same command after a whole block, where an answer is due, ends the frame. A block counts only
// once answered by next or stop, hence "abandoned after 0 blocks" behind a block with a good sum.
INSTANTIATE_TEST_SUITE_P(
    Wire, Parsing,
    ::testing::Values(
        Case{"CommandsWithTheirSettings",
             {pc({0xC0, 0x05, 0xC5}), pc({0xB2, 0x00, 0xB2}), pc({0x90, 0x88, 0x18}),
              pc({0xCC, 0x07, 0xD3}), pc({0x8A, 0x01, 0x8B}), pc({0x66, 0x10, 0x76})},
             {"command C0 05 sum ok (exposure 5)", "command B2 00 sum ok (gain 9)",
              "command 90 88 sum ok (nightFields 8 auto)", "command CC 07 sum ok (interlacing off)",
              "command 8A 01 sum ok (gamma 0.7)", "command 66 10 sum ok"}},
        Case{"AddressedCommandsAndBrokenOnes",
             {pc({0x55, 0x05, 0x45, 0xC0, 0x05, 0xCA}), pc({0x55, 0x05, 0x46, 0xC0, 0x05, 0xCA}),
              pc({0xC0, 0x05, 0x00}), pc({0x55, 0xC8, 0x08, 0xE4, 0x01, 0xAD})},
             {"command C0 05 sum ok to 5 (exposure 5)",
              "command C0 05 sum ok to 5 prefix bad (exposure 5)",
              "command C0 05 sum bad (exposure 5)", "command E4 01 sum ok to 200"}},
        Case{"ByteByByteAsACommandGoesOut",
             {pc({0x55}), pc({0x05}), pc({0x45}), pc({0xC0}), pc({0x05}), pc({0xCA})},
             {"command C0 05 sum ok to 5 (exposure 5)"}},
        Case{"JunkThatMakesNothing",
             {pc({0x01, 0x02, 0x13}), cam({7, 8, 9}), pc({0x55, 0x05, 0x45, 0x0F})},
             {"noise pc 3", "noise camera 3", "noise pc 1"}},
        Case{"ReadbackWholeInPieces",
             {purge(), pc(kReadback), cam(part(kReply, 0, 2)), cam(part(kReply, 2, 9)), readEnd()},
             {"request settings 01 sum ok", "settings reply"}},
        Case{"ReadbackShortWrongAndCut",
             {purge(), pc(kReadback), cam({0xFF, 5, 8}), readEnd(), purge(), pc(kReadback),
              cam({0xFE, 5, 8, 2, 0, 1, 0, 0, 0}), purge(), pc(kReadback), cam({0xFF}), purge(),
              pc(kReadback), cam({0xFF, 1}), pc({0xC0})},
             {"request settings 01 sum ok", "settings reply short 3 of 9",
              "request settings 01 sum ok", "settings reply marker wrong",
              "request settings 01 sum ok", "settings reply short 1 of 9",
              "request settings 01 sum ok", "settings reply short 2 of 9"}},
        Case{"AddressedReadbackUnanswered",
             {pc({0x55, 0x05, 0x45}), purge(), pc({0xF2, 0x01, 0xF8}), readEnd()},
             {"request settings 01 sum ok to 5", "settings reply short 0 of 9"}},
        Case{"FrameWithAResendAndAStop",
             {purge(), pc(kFrameRequest), cam({0xAA}), cam(block(7)), pc({0xFF}),
              cam(block(9, false)), purge(), pc({0xF0}), cam(block(9)), purge(), pc({0xF8})},
             {"request frame 01 sum ok", "frame start", "block 1 sum ok", "next to block 1",
              "block 2 sum bad", "resend to block 2", "block 2 sum ok", "stop to block 2",
              "frame ended stopped after 2 blocks"}},
        Case{"ShortBlocksAsTheLogAndAsTheShareSeeThem",
             {purge(), pc(kFrameRequest), cam({0xAA}), cam(part(block(3), 0, 1200)), readEnd(),
              purge(), pc({0xF0}), cam(part(block(3), 0, 1000)), purge(), pc({0xF0}), readEnd(),
              pc({0xF0}), cam(block(3)), pc({0xFF})},
             {"request frame 01 sum ok", "frame start", "block 1 short 1200 of 3009",
              "resend to block 1", "block 1 short 1000 of 3009", "resend to block 1",
              "block 1 short 0 of 3009", "resend to block 1", "block 1 sum ok", "next to block 1"}},
        Case{"CommandsBetweenBlocksKeepTheFrame",
             {pc(kFrameRequest), cam({0xAA}), cam(part(block(4), 0, 1000)), pc({0xC0, 0x05, 0xC5}),
              cam(part(block(4), 1000, 3009)), pc({0xFF})},
             {"request frame 01 sum ok", "frame start", "command C0 05 sum ok (exposure 5)",
              "block 1 sum ok", "next to block 1"}},
        Case{"ARequestOrAnotherByteEndsAFrame",
             {pc(kFrameRequest), cam({0xAA}), cam(part(block(4), 0, 10)), purge(), pc(kReadback),
              cam(kReply), pc(kFrameRequest), cam({0xAA}), cam(block(4)), pc({0xC0, 0x05, 0xC5})},
             {"request frame 01 sum ok", "frame start", "block 1 short 10 of 3009",
              "frame ended abandoned after 0 blocks", "request settings 01 sum ok",
              "settings reply", "request frame 01 sum ok", "frame start", "block 1 sum ok",
              "frame ended abandoned after 0 blocks", "command C0 05 sum ok (exposure 5)"}},
        Case{"WrongOrMissingStart",
             {pc(kFrameRequest), cam({0x55, 0x01, 0x02}), pc(kFrameRequest), readEnd()},
             {"request frame 01 sum ok", "frame start wrong 55",
              "frame ended without a start after 0 blocks", "noise camera 2",
              "request frame 01 sum ok", "frame reply short 0 of 1",
              "frame ended without a start after 0 blocks"}},
        Case{"LoopBack",
             {purge(), pc({0x0F}), pc(loopbackFrame(0x55)), cam(loopbackEcho(0x55)), purge(),
              pc({0x0F}), pc(part(loopbackFrame(0xFF), 0, 100)),
              pc(part(loopbackFrame(0xFF), 100, 753)), cam(part(loopbackEcho(0x00), 0, 400)),
              cam(part(loopbackEcho(0x00), 400, 754)), purge(), pc({0x0F}), pc(loopbackFrame(0x00)),
              cam(part(loopbackEcho(0x00), 0, 753)), readEnd()},
             {"request loop-back", "loop-back frame 55", "loop-back pass 55 echo ok",
              "request loop-back", "loop-back frame FF", "loop-back pass FF echo differs",
              "request loop-back", "loop-back frame 00", "loop-back reply short 753 of 754"}},
        Case{"SpeedChange",
             {purge(), pc({0xFC, 0x86, 0x82}), purge(), pc({0xFC, 0x07, 0x03}),
              pc({0x55, 0x05, 0x45}), purge(), pc({0xFC, 0x86, 0x86})},
             {"request set-speed 86 sum ok", "speed asked 115200 sum ok",
              "request set-speed 07 sum ok", "speed asked code 7 (unknown) sum ok",
              "request set-speed 86 sum bad to 5", "speed asked 115200 sum bad"}},
        Case{"GivingUp",
             {pc({0xC0, 0x05}), abandon(), pc(kFrameRequest), cam({0xAA}), abandon(), pc({0x0F}),
              pc(part(loopbackFrame(0x55), 0, 10)), abandon()},
             {"noise pc 2", "request frame 01 sum ok", "frame start", "block 1 short 0 of 3009",
              "frame ended abandoned after 0 blocks", "request loop-back", "noise pc 11"}}),
    [](const auto& test) { return std::string(test.param.name); });

// The 72nd block's next ends the frame; what the camera sends after it is noise.
TEST(WireFrame, EndsAtTheLastBlocksNext) {
    WireParser parser;
    // Only the request and the start byte come first; the loop then adds each block with its
    // answer, and the wanted events beside them.
    std::vector<Step> steps{purge(), pc(kFrameRequest), cam({0xAA})};
    std::vector<std::string> want{"request frame 01 sum ok", "frame start"};
    // Numbering starts at 1, as in the events. Each block has its own grey, so its bytes differ
    // from those of the block before.
    for (int b = 1; b <= cmd::frameBlocks; ++b) {
        steps.push_back(cam(block(static_cast<std::uint8_t>(b))));
        steps.push_back(pc({0xFF}));
        want.push_back("block " + std::to_string(b) + " sum ok");
        want.push_back("next to block " + std::to_string(b));
    }
    // Written out as 72, while the loop runs to cmd::frameBlocks, so a change of that constant
    // fails here instead of passing unseen. This event follows the last "next", with no further
    // byte needed.
    want.push_back("frame ended complete after 72 blocks");
    steps.push_back(cam({0x01}));
    want.push_back("noise camera 1");
    EXPECT_EQ(run(parser, steps), want);
    // The stray byte must not open anything again: the parser is as idle after the noise as it was
    // before it.
    EXPECT_FALSE(parser.frameOpen());
    EXPECT_TRUE(parser.idle());
}

// A line that gives back the PC's bytes: learned from an echo no reply could be, then taken
// first wherever the PC's bytes come back, also where a reply could begin with the same byte.
TEST(WireEcho, IsLearnedWhereNoReplyCouldBeAndThenTakenFirst) {
    WireParser parser;
    // All pixels are FF, the same value as the PC's "next", so the first byte of a block looks
    // just like the echo of that answer.
    const Bytes frameBlock = block(0xFF);
    // The echo F2 01 F3 is learned because a settings reply begins with FF. The nine bytes read
    // are then 3 of echo and 6 of reply, hence "short 6 of 9". For block 2 the line brings FF and
    // then 3009 bytes: the first FF is taken as echo, and the block stays whole. That echo comes
    // 2490 ms after its byte went out, so lateness no longer counts once the line is known to
    // echo.
    const auto lines =
        run(parser,
            {purge(0), pc({0xF2}, 0), pc({0x01}, 10), pc({0xF3}, 20),
             cam(kReadback + part(kReply, 0, 6), 30), readEnd(30), purge(200), pc({0xE6}, 200),
             pc({0x01}, 210), pc({0xE7}, 220), cam(kFrameRequest + Bytes{0xAA} + frameBlock, 500),
             pc({0xFF}, 510), cam(Bytes{0xFF} + frameBlock, 3000), pc({0xFF}, 3010)});
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "request settings 01 sum ok", "echo 3", "settings reply short 6 of 9",
                         "request frame 01 sum ok", "echo 3", "frame start", "block 1 sum ok",
                         "next to block 1", "echo 1", "block 2 sum ok", "next to block 2"}));
    EXPECT_TRUE(parser.lineEchoes());
}

TEST(WireEcho, IsNotTakenFromAnEchoAReplyCouldBeOrFromALateByte) {
    // A camera that echoes the loop-back frame is no line echo.
    WireParser loopback;
    // The camera's answer holds the very bytes the PC sent, but behind its own marker, and it is
    // the reply that was due. Taking it for a line echo would lose the loop-back result.
    EXPECT_EQ(
        run(loopback, {purge(), pc({0x0F}), pc(loopbackFrame(0x55)), cam(loopbackEcho(0x55))}),
        (std::vector<std::string>{"request loop-back", "loop-back frame 55",
                                  "loop-back pass 55 echo ok"}));
    EXPECT_FALSE(loopback.lineEchoes());
    // The request's opener long after it went out is the camera's, not the line's.
    WireParser late;
    // Here the line is not yet known to echo and the bytes come 500 ms after the request. F2 is
    // therefore read as the reply's marker, and 3 + 6 bytes fill the nine of a reply, leaving no
    // noise.
    EXPECT_EQ(
        run(late, {purge(0), pc(kReadback, 0), cam(kReadback + part(kReply, 0, 6), 500)}),
        (std::vector<std::string>{"request settings 01 sum ok", "settings reply marker wrong"}));
    EXPECT_FALSE(late.lineEchoes());
    // What a purge dropped cannot come back.
    WireParser purged;
    // The 55 matches the first byte of the prefix, but the purge came after that. It is taken as
    // the reply's first byte, so the marker is wrong, and the last of the ten bytes is left over
    // as noise.
    EXPECT_EQ(run(purged, {pc({0x55, 0x05, 0x45}), purge(), pc({0xF2, 0x01, 0xF8}),
                           cam(Bytes{0x55} + kReply)}),
              (std::vector<std::string>{"request settings 01 sum ok to 5",
                                        "settings reply marker wrong", "noise camera 1"}));
}

// What the parser says of its state between events, which its users ask.
TEST(WireState, SaysWhatIsUnderWay) {
    WireParser parser;
    EXPECT_TRUE(parser.idle());
    // Half of an address prefix. The parser is not idle now, though no event has come of it yet.
    parser.pc(Bytes{0x55, 0x05}, {});
    EXPECT_TRUE(parser.pcMidHeader());
    parser.pc(Bytes{0x45}, {});
    EXPECT_TRUE(parser.pcMidHeader()) << "the opener follows the prefix";
    // The sum takes in the address: E6 + 01 + 05 = EC. With it the header is complete.
    parser.pc(Bytes{0xE6, 0x01, 0xEC}, {});
    EXPECT_FALSE(parser.pcMidHeader());
    // A frame is open from its request on, not from the camera's start byte; while that byte is
    // awaited, it is the camera's turn but not yet the blocks'.
    EXPECT_TRUE(parser.frameOpen());
    EXPECT_TRUE(parser.cameraDue());
    EXPECT_FALSE(parser.frameBlocks());
    parser.camera(Bytes{0xAA}, {});
    parser.camera(block(1), {});
    // A whole block turns the line round: the PC now owes an answer, and nothing is due from the
    // camera until it is given.
    EXPECT_TRUE(parser.blockAnswerDue());
    EXPECT_FALSE(parser.cameraDue());
    parser.pc(Bytes{0xFF}, {});
    // The count rises with the PC's "next", not with the block's arrival or its good sum.
    EXPECT_EQ(parser.blocksAccepted(), 1);
    EXPECT_TRUE(parser.cameraDue());
    // In the middle of a frame, so that reset has something to throw away.
    parser.reset();
    EXPECT_TRUE(parser.idle());
    parser.pc(Bytes{0xF2, 0x01, 0xF3}, {});
    parser.camera(kReply, {});
    // Compares all nine bytes, marker included, so the stored reply must be the raw one.
    EXPECT_TRUE(std::equal(kReply.begin(), kReply.end(), parser.lastSettingsReply().begin()));
    // This opener is complete in one byte, with no parameter or sum; the PC's pattern frame is
    // expected straight after it.
    parser.pc(Bytes{0x0F}, {});
    EXPECT_TRUE(parser.pcSendingLoopbackFrame());
    EXPECT_EQ(parser.exchange(), WireRequest::Loopback);
}

}  // namespace
}  // namespace nocta
