// The frame download's block loop on a scripted fake line: what each read's outcome makes the
// panel answer, and how the download ends.
#include "session/frame_download.h"
#include "link/fake_port_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <numeric>
#include <ostream>
#include <utility>

namespace nocta {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The last byte is the sum of all the bytes before it, modulo 256. With 3009 bytes and a fill of 1
// the sum is 3008, so the last byte is 0xC0; a bad sum is one more, 0xC1, which makes the block
// wrong in its last byte alone.
Bytes block(std::uint8_t fill, bool goodSum = true) {
    Bytes b(kBlockBytes, fill);
    const unsigned sum = std::accumulate(b.begin(), b.end() - 1, 0u);
    b.back() = static_cast<std::uint8_t>(sum + (goodSum ? 0 : 1));
    return b;
}

// The purge is part of what is compared: a stop or a resend must clear the line first, while a
// "next" must go out without clearing it.
struct Answer {
    std::uint8_t byte;
    bool purged;
    bool operator==(const Answer&) const = default;
};
// Lets a failed comparison print readable answers, such as f0p for a resend after a purge. The
// cast to int makes the byte print as a number and not as a character.
std::ostream& operator<<(std::ostream& os, const Answer& a) {
    return os << std::hex << int(a.byte) << (a.purged ? "p" : "");
}

class DownloadLine : public ::testing::Test {
protected:
    // Opening the port leaves its own traces in the fake. They are cleared so that the request is
    // the first thing in the log and in the sent bytes, which answers() and the tests on the
    // request's bytes rely on.
    void SetUp() override {
        ASSERT_TRUE(session_.openPort(QStringLiteral("COM1"), 9600));
        port_.clearLog();
        port_.sent.clear();
    }

    // The operator's stop is seen from block read `stopAt` on (counting from 1; 0 never), and
    // the port is gone from block read `loseAt` on (0 never).
    DownloadOutcome run(std::vector<Bytes> replies, int stopAt = 0, int loseAt = 0) {
        // Each reply stands for one read: an empty one is a read that brings nothing, and a short
        // one a block that came in part.
        for (auto& r : replies) {
            port_.chunks.push_back(std::move(r));
        }
        DownloadHooks hooks;
        hooks.pump = [this, loseAt] {
            if (firstPump_) {
                // The member is emptied before the call, so the change to the controls happens at
                // one pump and not at later ones.
                std::exchange(firstPump_, {})();
            }
            // The pump acts ahead of the read to come, hence the + 1. With loseAt 2 and one block
            // read made, 1 + 1 >= 2 pulls the port, and the second block read is the first to
            // fail.
            if (loseAt > 0 && blockReads() + 1 >= loseAt) {
                port_.lost = true;  // the adapter pulled: reads fail, the link closes
                port_.failRead = true;
            }
        };
        hooks.status = [this](const QString& text, Tone tone) {
            label_ = text;
            tone_ = tone;
            shown_.push_back({text, tone});
        };
        hooks.buttonCaption = [this](const QString& c) { captions_.push_back(c); };
        // Counts reads already made: with stopAt 1 the stop shows once the first block has been
        // read, so that block is still judged and may be kept.
        hooks.stopRequested = [this, stopAt] { return stopAt > 0 && blockReads() >= stopAt; };
        hooks.paint = [this](int firstRow, std::span<const std::uint8_t, kBlockPixels>) {
            painted_.push_back(firstRow);
        };
        // The address and the fields are handed over as functions, so a change made by the first
        // pump can still reach the request.
        return runFrameDownload(
            session_, [this] { return addressing_; }, [this] { return fields_; }, hooks);
    }

    // The bytes written after the request, each with whether a purge came just before it.
    std::vector<Answer> answers() const {
        // The request goes out one byte per write, so the first three writes are skipped and the
        // rest are answers. This holds for a request without an address prefix; with one there are
        // six bytes, and the test that sets an address looks at the sent bytes instead.
        std::vector<Answer> out;
        int writes = 0;
        for (std::size_t i = 0; i < port_.events.size(); ++i) {
            const std::string& e = port_.events[i].what;
            if (e.rfind("write:", 0) != 0 || ++writes <= 3) {
                continue;
            }
            // The text after "write:" is the byte in hex. A purge counts only as the event
            // directly before the write, so any other event between them makes the answer
            // unpurged.
            out.push_back({static_cast<std::uint8_t>(std::stoi(e.substr(6), nullptr, 16)),
                           i > 0 && port_.events[i - 1].what == "purge"});
        }
        return out;
    }
    int reads() const {
        int n = 0;
        for (const auto& e : port_.events) {
            n += e.what.rfind("read:", 0) == 0;
        }
        return n;
    }
    // The first read is the start byte's and is not counted. The lower bound keeps the count at 0
    // before any read has been made.
    int blockReads() const { return std::max(0, reads() - 1); }

    // What the window's controls hold; the first pump may change them.
    Addressing addressing_{};
    int fields_ = 0;
    std::function<void()> firstPump_;

    // The order of these three matters: the port holds the clock's address, and the session makes
    // its link from both. Members are destroyed in reverse, so the session goes first, while the
    // port and clock it uses are still there.
    test::FakeClock clock_;
    test::FakePort port_{&clock_};
    LineSession session_{
        [this] { return std::make_unique<TSerialLink>(port_.driver(), clock_.clock()); }};
    QString label_;
    Tone tone_ = Tone::Keep;
    std::vector<std::pair<QString, Tone>> shown_;
    std::vector<QString> captions_;
    std::vector<int> painted_;
};

const Bytes kStart{0xAA};
constexpr Answer kNext{0xFF, false}, kStop{0xF8, true}, kResend{0xF0, true};

// The wrong start byte 0x55 ends the download right after the request, which leaves just the
// request and the start wait to look at. The longer wait is for the start byte alone: the log must
// show it set before that one-byte read and back at 100 after it.
TEST_F(DownloadLine, RequestAndStartWaitFollowTheFieldsSlider) {
    fields_ = 4;
    run({Bytes{0x55}});
    EXPECT_EQ(Bytes(port_.sent.begin(), port_.sent.begin() + 3), (Bytes{0xE6, 0x01, 0xE7}));
    const std::string log = port_.log();
    EXPECT_NE(log.find("timeouts:20,2,420,20,1000 rts- read:1 timeouts:20,2,100,20,1000"),
              std::string::npos)
        << log;
}

// The controls start with no address and no fields, and the first pump changes both. The request
// must carry the new values, so reading them at the start of the download would fail here.
TEST_F(DownloadLine, AddressAndSliderAreTakenWhenTheRequestIsWritten) {
    firstPump_ = [this] {
        addressing_ = {true, 9};
        fields_ = 2;
    };
    run({Bytes{0x55}});
    // Worked for address 9: the prefix's third byte is 0x09 + 0x40 = 0x49, and the request's sum
    // takes the address in, 0xE6 + 0x01 + 0x09 = 0xF0. Without an address the same request ends in
    // 0xE7.
    EXPECT_EQ(Bytes(port_.sent.begin(), port_.sent.begin() + 6),
              (Bytes{0x55, 0x09, 0x49, 0xE6, 0x01, 0xF0}));
    EXPECT_NE(port_.log().find("timeouts:20,2,180,20,1000 rts- read:1"), std::string::npos)
        << port_.log();
}

// How a download ends: what the panel answered, what it kept, and the label it ends with. A
// frame is stored exactly when at least one block was accepted.
struct BlockCase {
    const char* name;
    std::vector<Bytes> replies;  // after the start byte; later reads get nothing
    int stopAt;                  // the block read from which the stop is seen; 0 never
    int loseAt;                  // the block read from which the port is gone; 0 never
    std::vector<Answer> answers;
    DownloadEnd end;
    // Blocks accepted, which is also how often the picture must be painted; a rejected block
    // paints nothing.
    int blocks;
    int retries;
    const char* label;
    Tone tone;
    // What outcome.keep() must say. An accepted block is needed but not enough: when the port
    // closes in mid-frame nothing is kept, even with a block accepted.
    bool file;
};
// Makes the test framework name the case in its messages instead of dumping its bytes.
void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

class BlockOutcomes : public DownloadLine, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(BlockOutcomes, AnswerAndEnd) {
    const BlockCase& c = GetParam();
    std::vector<Bytes> replies{kStart};
    replies.insert(replies.end(), c.replies.begin(), c.replies.end());
    const DownloadOutcome outcome = run(replies, c.stopAt, c.loseAt);
    EXPECT_EQ(answers(), c.answers);
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.blocks, c.blocks);
    EXPECT_EQ(outcome.retries, c.retries);
    EXPECT_EQ(painted_.size(), static_cast<std::size_t>(c.blocks));
    EXPECT_EQ(label_.toStdString(), c.label);
    EXPECT_EQ(tone_, c.tone);
    EXPECT_EQ(outcome.keep(), c.file);
}

// The division rounds down: 3009 / 2 gives 1504 bytes, so 1505 are still owed. These bytes carry
// no sum of their own, but 1504 zeros do look like a good one.
Bytes half(std::uint8_t fill) {
    return Bytes(kBlockBytes / 2, fill);
}

// Takes the first list by value so that it can grow and be returned, which lets a case be written
// as a single expression.
template <typename T>
std::vector<T> join(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Bytes> wholeFrame() {
    std::vector<Bytes> blocks;
    for (int i = 0; i < kFrameBlocks; ++i) {
        blocks.push_back(block(static_cast<std::uint8_t>(i)));
    }
    return blocks;
}

INSTANTIATE_TEST_SUITE_P(
    Download, BlockOutcomes,
    ::testing::Values(
        BlockCase{"good block accepted, then the line falls silent over a good stale sum",
                  {block(1)},
                  0,
                  0,
                  {kNext},
                  DownloadEnd::LineFailed,
                  1,
                  0,
                  "ERROR--- Line 4",
                  Tone::Bad,
                  true},
        BlockCase{"a resend, then the line falls silent: the silence is told, not the resend",
                  {block(1, false), block(1)},
                  0,
                  0,
                  {kResend, kNext},
                  DownloadEnd::LineFailed,
                  1,
                  1,
                  "ERROR--- Line 4",
                  Tone::Bad,
                  true},
        BlockCase{"short read asks again even with a good-looking sum; no block, no file",
                  {half(0)},
                  0,
                  0,
                  {kResend},
                  DownloadEnd::LineFailed,
                  0,
                  1,
                  "ERROR--- Line 0",
                  Tone::Bad,
                  false},
        BlockCase{"nothing over a bad stale sum asks again",
                  {block(2, false), Bytes{}, block(2)},
                  0,
                  0,
                  {kResend, kResend, kNext},
                  DownloadEnd::LineFailed,
                  1,
                  2,
                  "ERROR--- Line 4",
                  Tone::Bad,
                  true},
        BlockCase{"stop answered after an accepted block",
                  {block(3)},
                  1,
                  0,
                  {kStop},
                  DownloadEnd::Stopped,
                  1,
                  0,
                  "OK-Stop",
                  Tone::Good,
                  true},
        BlockCase{"a stop after a resend still reads OK-Stop",
                  {block(3, false), block(3)},
                  2,
                  0,
                  {kResend, kStop},
                  DownloadEnd::Stopped,
                  1,
                  1,
                  "OK-Stop",
                  Tone::Good,
                  true},
        BlockCase{"stop during failing reads ends after the read, keeping the rows",
                  {block(5), block(5), block(6, false), block(6, false), block(6, false)},
                  4,
                  0,
                  {kNext, kNext, kResend},
                  DownloadEnd::Stopped,
                  2,
                  1,
                  "OK-Stop",
                  Tone::Good,
                  true},
        BlockCase{"stop with no good block: nothing more is sent and nothing kept",
                  std::vector<Bytes>(25, block(7, false)),
                  1,
                  0,
                  {},
                  DownloadEnd::Stopped,
                  0,
                  0,
                  "ERROR--- Line 0",
                  Tone::Bad,
                  false},
        BlockCase{"the twentieth resend ends the loop, in red, with no block to keep",
                  std::vector<Bytes>(20, block(4, false)), 0, 0, std::vector<Answer>(20, kResend),
                  DownloadEnd::RetryLimit, 0, 20, "Retry=20", Tone::Bad, false},
        BlockCase{"the resend limit after a block keeps that block",
                  join({block(4)}, std::vector<Bytes>(20, block(4, false))), 0, 0,
                  join({kNext}, std::vector<Answer>(20, kResend)), DownloadEnd::RetryLimit, 1, 20,
                  "Retry=20", Tone::Bad, true},
        BlockCase{"no block, then the port is pulled: no copy of the old picture",
                  {block(8, false)},
                  0,
                  2,
                  {kResend},
                  DownloadEnd::Closed,
                  0,
                  1,
                  "Port closed",
                  Tone::Bad,
                  false},
        BlockCase{"a port pulled mid-frame, stop pressed: not a stop, and nothing kept",
                  {block(8), block(8, false)},
                  3,
                  3,
                  {kNext, kResend},
                  DownloadEnd::Closed,
                  1,
                  1,
                  "Port closed",
                  Tone::Bad,
                  false},
        BlockCase{"a whole frame after one resend", join({block(9, false)}, wholeFrame()), 0, 0,
                  join({kResend}, std::vector<Answer>(kFrameBlocks, kNext)), DownloadEnd::Complete,
                  kFrameBlocks, 1, "Retry=1", Tone::Good, true}));

TEST_F(DownloadLine, RetryLimitReadsNoFurtherCopy) {
    std::vector<Bytes> replies{kStart};
    replies.insert(replies.end(), 25, block(4, false));
    run(replies);
    // One read for the start byte and twenty for blocks: after the twentieth resend the answer is
    // not read, though five more blocks are waiting in the fake.
    EXPECT_EQ(reads(), 1 + 20);
}

// The request waits up to a block's time for a quiet line; a block that came short is owed its
// rest, which is waited for (or quiet for the stall allowance and the port's gap) before it is
// asked for again; a whole block with a wrong sum waits for quiet as long as the rest of a block
// could take.
TEST_F(DownloadLine, RequestAndResendsWaitForAQuietLine) {
    // The half block, the bad block and the good one bring about three waits: one before the
    // request and one before each of the two resends. The silence after the good block ends the
    // download without a further wait.
    run({kStart, half(0), block(1, false), block(1)});
    const int quiet = 20 + 80;
    const int rest = (1505 * 10'000 + 9599) / 9600;  // of a half block, at 9600 baud
    // In numbers: the request waits with 100 and 3235, the latter being 100 plus a block's 3135
    // ms. The short block waits with 1020 and 1020 + 1568 + 392 + 100 = 3080, where 392 is a
    // quarter of the rest's time. The whole block with a wrong sum waits with 100 and 200.
    EXPECT_EQ(port_.settles, (std::vector<test::FakeSettle>{
                                 {quiet, quiet + (kBlockBytes * 10'000 + 9599) / 9600},
                                 {1000 + 20, 1000 + 20 + rest + rest / 4 + quiet, 1505, quiet},
                                 {quiet, quiet + 100},
                             }));
}

// What a block that came short waits for before it is asked again, and how the download goes on.
struct ShortCase {
    const char* name;
    std::vector<Bytes> replies;         // after the start byte
    // Compared with a block's whole time: a short block seen coming for all 3135 ms has lost bytes
    // and is owed nothing, while one seen for 800 ms still has its rest to come. Left empty, the
    // driver cannot tell, and the rest is waited for.
    std::vector<int> spans;             // how long the camera was seen sending each block read
    std::deque<Settled::End> restEnds;  // how the waits for a block's rest end
    // Anything above zero means that the camera was sending again, so the quiet that follows is
    // not reported as a stall.
    std::deque<int> restBytes;          // and how much of the rest each says came
    int allowanceMs;
    std::vector<test::FakeSettle> waits;  // the settles after the request's
    std::vector<Answer> answers;
    DownloadEnd end;
    int blocks;
    const char* said;  // downloadStallText
};
void PrintTo(const ShortCase& c, std::ostream* os) {
    *os << c.name;
}

class ShortBlocks : public DownloadLine, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ShortBlocks, WaitForWhatIsOwed) {
    const ShortCase& c = GetParam();
    session_.setStallAllowanceMs(c.allowanceMs);
    // Spans are used up read by read, so the start byte needs one of its own; without it each
    // block would get the span meant for the next.
    port_.readSpans.push_back(0);  // the start byte
    port_.readSpans.insert(port_.readSpans.end(), c.spans.begin(), c.spans.end());
    port_.restEnds = c.restEnds;
    port_.restBytes = c.restBytes;
    std::vector<Bytes> replies{kStart};
    replies.insert(replies.end(), c.replies.begin(), c.replies.end());
    const DownloadOutcome outcome = run(replies);
    // The next check starts from the second settle, so there must be a first one, the request's,
    // or the range would begin past the end.
    ASSERT_FALSE(port_.settles.empty());
    EXPECT_EQ(std::vector<test::FakeSettle>(port_.settles.begin() + 1, port_.settles.end()),
              c.waits);
    EXPECT_EQ(answers(), c.answers);
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.blocks, c.blocks);
    EXPECT_EQ(downloadStallText(outcome).toStdString(), c.said);
}

// At 9600 baud a block takes 3135 ms; its rest after half of it, 1505 bytes, 1568 ms.
constexpr int kWholeBlockMs = (kBlockBytes * 10'000 + 9599) / 9600;
// Ten bits go on the line for each byte, and adding 9599 rounds the division up: 15,050,000 / 9600
// is 1567.7, so 1568 ms. Rounding down would give a time too short for the last byte.
constexpr int kHalfRestMs = (1505 * 10'000 + 9599) / 9600;
const test::FakeSettle kRestWait{1020, 1020 + kHalfRestMs + kHalfRestMs / 4 + 100, 1505, 100};

// The stall text needs both halves: no byte of the rest within the allowance, and nothing after
// the resend. If the block does come, or part of the rest came, the text stays empty. It names the
// block being waited for, so with one accepted it says block 2. In the case with 1200 bytes of the
// rest, the empty read is owed a whole block, and its wait may last 100 + 3135 + 783 + 100 = 4118
// ms. A wait that ends at its bound sends no resend at all.
INSTANTIATE_TEST_SUITE_P(
    Download, ShortBlocks,
    ::testing::Values(
        ShortCase{"bytes lost while the block took its whole time: asked again at once",
                  join({half(0)}, wholeFrame()),
                  {kWholeBlockMs},
                  {},
                  {},
                  1000,
                  {},
                  join({kResend}, std::vector<Answer>(kFrameBlocks, kNext)),
                  DownloadEnd::Complete,
                  kFrameBlocks,
                  ""},
        ShortCase{"the camera stopped early in the block: its rest passes first",
                  join({half(0)}, wholeFrame()),
                  {800},
                  {},
                  {},
                  1000,
                  {kRestWait},
                  join({kResend}, std::vector<Answer>(kFrameBlocks, kNext)),
                  DownloadEnd::Complete,
                  kFrameBlocks,
                  ""},
        ShortCase{"no rest within the allowance, then the block: the frame goes on",
                  join({half(0)}, wholeFrame()),
                  {800},
                  {Settled::End::Quiet},
                  {},
                  1000,
                  {kRestWait},
                  join({kResend}, std::vector<Answer>(kFrameBlocks, kNext)),
                  DownloadEnd::Complete,
                  kFrameBlocks,
                  ""},
        ShortCase{"no rest within the allowance and nothing after the resend: ends saying where",
                  {block(1), half(2), Bytes{}},
                  {kWholeBlockMs, 800},
                  {Settled::End::Quiet},
                  {},
                  1000,
                  {kRestWait},
                  {kNext, kResend},
                  DownloadEnd::LineFailed,
                  1,
                  "the camera stopped sending for over 1 s in block 2"},
        // The camera was sending again: a read that then brings nothing is no stop of its.
        ShortCase{"part of the rest, then quiet: not a camera that stopped",
                  {block(1), half(2), Bytes{}, block(2)},
                  {kWholeBlockMs, 800},
                  {Settled::End::Quiet},
                  {1200},
                  1000,
                  {kRestWait, {100, 100 + kWholeBlockMs + kWholeBlockMs / 4 + 100}},
                  {kNext, kResend, kResend, kNext},
                  DownloadEnd::LineFailed,
                  2,
                  ""},
        ShortCase{"an allowance of the session's own",
                  {block(1), half(2), Bytes{}},
                  {kWholeBlockMs, 800},
                  {Settled::End::Quiet},
                  {},
                  2500,
                  {{2520, 2520 + kHalfRestMs + kHalfRestMs / 4 + 100, 1505, 100}},
                  {kNext, kResend},
                  DownloadEnd::LineFailed,
                  1,
                  "the camera stopped sending for over 2500 ms in block 2"},
        ShortCase{"bytes go on past the rest's time: a flood, not asked again",
                  {block(1), half(2)},
                  {kWholeBlockMs, 800},
                  {Settled::End::Bound},
                  {},
                  1000,
                  {kRestWait},
                  {kNext},
                  DownloadEnd::LineFailed,
                  1,
                  ""},
        ShortCase{"a driver that cannot tell when bytes came: the rest is waited for",
                  join({half(0)}, wholeFrame()),
                  {},
                  {},
                  {},
                  1000,
                  {kRestWait},
                  join({kResend}, std::vector<Answer>(kFrameBlocks, kNext)),
                  DownloadEnd::Complete,
                  kFrameBlocks,
                  ""}));

// A line that never falls quiet after a block came wrong cannot carry a resend: the download ends
// as a line failure at once, and the request before it went out all the same.
TEST_F(DownloadLine, FloodAfterABadBlockEndsWithoutAResend) {
    // No wait finds the line quiet now, the request's included. The request still goes out, and
    // the first good block is answered, since a "next" does not wait for quiet.
    port_.settleQuiet = false;
    const DownloadOutcome outcome = run({kStart, block(1), block(2, false), block(2)});
    EXPECT_EQ(answers(), std::vector<Answer>{kNext});
    EXPECT_EQ(outcome.end, DownloadEnd::LineFailed);
    // The resend was held back, so it does not count as a retry, and the good copy lined up behind
    // the bad block goes unread.
    EXPECT_EQ(outcome.retries, 0);
    EXPECT_EQ(label_, "ERROR--- Line 4");
    EXPECT_EQ(tone_, Tone::Bad);
}

TEST_F(DownloadLine, CompleteFrameAnswersNextAfterEveryBlock) {
    std::vector<Bytes> replies{kStart};
    for (int i = 0; i < kFrameBlocks; ++i) {
        replies.push_back(block(static_cast<std::uint8_t>(i)));
    }
    const DownloadOutcome outcome = run(replies);
    EXPECT_EQ(outcome.end, DownloadEnd::Complete);
    // The last block is answered with "next" like the others, so there are as many answers as
    // blocks.
    EXPECT_EQ(answers(), std::vector<Answer>(kFrameBlocks, kNext));
    // The figure in the middle depends on the time taken, so only the two ends of the text are
    // compared. This label belongs to a frame without a resend; after one, the label is the retry
    // count.
    EXPECT_TRUE(label_.startsWith(QStringLiteral(" Speed="))) << label_.toStdString();
    EXPECT_TRUE(label_.endsWith(QStringLiteral("Sek")));
    // Painting is told the first row of a block, at four rows a block: the 72nd starts at 71 * 4 =
    // 284.
    EXPECT_EQ(painted_.back(), 284);
    // Progress and success in green, whatever colour an earlier failure left.
    ASSERT_GE(shown_.size(), 2u);
    EXPECT_EQ(shown_.front(), std::make_pair(QStringLiteral("Start OK"), Tone::Good));
    for (const auto& [text, tone] : shown_) {
        EXPECT_EQ(tone, Tone::Good) << text.toStdString();
    }
}

// Both starts run on the same fixture and open session, so the second also shows that a download
// can be tried again after a failed start.
TEST_F(DownloadLine, WrongOrMissingStartByteKeepsNothing) {
    for (const Bytes& start : {Bytes{0x55}, Bytes{}}) {
        // The captions add up over the runs and must be cleared for each to show exactly one. The
        // painted rows are left alone, as neither run may add any.
        captions_.clear();
        const DownloadOutcome outcome = run({start});
        EXPECT_EQ(outcome.end, DownloadEnd::StartFailed);
        EXPECT_FALSE(outcome.keep());
        EXPECT_EQ(label_, "Error Start");
        EXPECT_EQ(tone_, Tone::Bad);
        EXPECT_EQ(captions_, std::vector<QString>{QStringLiteral("ERROR")});
        EXPECT_TRUE(painted_.empty());
    }
}

}  // namespace
}  // namespace nocta
