// The frame download's block loop on a scripted fake line: what each read's outcome makes the
// panel answer, and how the download ends.
#include "session/frame_download.h"
#include "link/fake_port_driver.h"

#include <gtest/gtest.h>

#include <numeric>
#include <ostream>

namespace nocta {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes block(std::uint8_t fill, bool goodSum = true) {
    Bytes b(kBlockBytes, fill);
    const unsigned sum = std::accumulate(b.begin(), b.end() - 1, 0u);
    b.back() = static_cast<std::uint8_t>(sum + (goodSum ? 0 : 1));
    return b;
}

struct Answer {
    std::uint8_t byte;
    bool purged;
    bool operator==(const Answer&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Answer& a) {
    return os << std::hex << int(a.byte) << (a.purged ? "p" : "");
}

class DownloadLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.openPort(QStringLiteral("COM1"), 9600));
        port_.clearLog();
        port_.sent.clear();
    }

    DownloadOutcome run(std::vector<Bytes> replies, bool stop = false, int fields = 0) {
        for (auto& r : replies) {
            port_.chunks.push_back(std::move(r));
        }
        DownloadHooks hooks;
        hooks.status = [this](const QString& text, Tone tone) {
            label_ = text;
            tone_ = tone;
        };
        hooks.buttonCaption = [this](const QString& c) { captions_.push_back(c); };
        hooks.stopRequested = [stop] { return stop; };
        hooks.paint = [this](int firstRow, std::span<const std::uint8_t, kBlockPixels>) {
            painted_.push_back(firstRow);
        };
        return runFrameDownload(session_, {}, fields, hooks);
    }

    // The bytes written after the request, each with whether a purge came just before it.
    std::vector<Answer> answers() const {
        std::vector<Answer> out;
        int writes = 0;
        for (std::size_t i = 0; i < port_.events.size(); ++i) {
            const std::string& e = port_.events[i].what;
            if (e.rfind("write:", 0) != 0 || ++writes <= 3) {
                continue;
            }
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

    test::FakePort port_;
    LineSession session_{[this] { return std::make_unique<TSerialLink>(port_.driver()); }};
    QString label_;
    Tone tone_ = Tone::Keep;
    std::vector<QString> captions_;
    std::vector<int> painted_;
};

const Bytes kStart{0xAA};
constexpr Answer kNext{0xFF, false}, kStop{0xF8, true}, kResend{0xF0, true};

TEST_F(DownloadLine, RequestAndStartWaitFollowTheFieldsSlider) {
    run({Bytes{0x55}}, false, 4);
    EXPECT_EQ(Bytes(port_.sent.begin(), port_.sent.begin() + 3), (Bytes{0xE6, 0x01, 0xE7}));
    const std::string log = port_.log();
    EXPECT_NE(log.find("timeouts:20,2,420,20,1000 rts- read:1 timeouts:20,2,100,20,1000"),
              std::string::npos)
        << log;
}

struct BlockCase {
    const char* name;
    std::vector<Bytes> replies;  // after the start byte; later reads get nothing
    bool stop;
    std::vector<Answer> answers;
    DownloadEnd end;
    int blocks;
    int retries;
    const char* label;
    Tone tone;
};
void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

class BlockOutcomes : public DownloadLine, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(BlockOutcomes, AnswerAndEnd) {
    const BlockCase& c = GetParam();
    std::vector<Bytes> replies{kStart};
    replies.insert(replies.end(), c.replies.begin(), c.replies.end());
    const DownloadOutcome outcome = run(replies, c.stop);
    EXPECT_EQ(answers(), c.answers);
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.blocks, c.blocks);
    EXPECT_EQ(outcome.retries, c.retries);
    EXPECT_EQ(painted_.size(), static_cast<std::size_t>(c.blocks));
    EXPECT_EQ(label_.toStdString(), c.label);
    EXPECT_EQ(tone_, c.tone);
    EXPECT_TRUE(outcome.keep());
}

Bytes half(std::uint8_t fill) {
    return Bytes(kBlockBytes / 2, fill);
}

INSTANTIATE_TEST_SUITE_P(
    Download, BlockOutcomes,
    ::testing::Values(
        BlockCase{"good block accepted, then the line falls silent over a good stale sum",
                  {block(1)},
                  false,
                  {kNext},
                  DownloadEnd::LineFailed,
                  1,
                  0,
                  "ERROR--- Line 4",
                  Tone::Bad},
        BlockCase{"bad sum asks again",
                  {block(1, false), block(1)},
                  false,
                  {kResend, kNext},
                  DownloadEnd::LineFailed,
                  1,
                  1,
                  "Retry=1",
                  Tone::Keep},
        BlockCase{"short read asks again even with a good-looking sum",
                  {half(0)},
                  false,
                  {kResend},
                  DownloadEnd::LineFailed,
                  0,
                  1,
                  "Retry=1",
                  Tone::Keep},
        BlockCase{"nothing over a bad stale sum asks again",
                  {block(2, false), Bytes{}, block(2)},
                  false,
                  {kResend, kResend, kNext},
                  DownloadEnd::LineFailed,
                  1,
                  2,
                  "Retry=2",
                  Tone::Keep},
        BlockCase{"stop answered after an accepted block",
                  {block(3)},
                  true,
                  {kStop},
                  DownloadEnd::Stopped,
                  1,
                  0,
                  "OK-Stop",
                  Tone::Keep},
        BlockCase{"the twentieth resend ends the loop", std::vector<Bytes>(20, block(4, false)),
                  false, std::vector<Answer>(20, kResend), DownloadEnd::RetryLimit, 0, 20,
                  "Retry=20", Tone::Keep}));

TEST_F(DownloadLine, RetryLimitReadsNoFurtherCopy) {
    std::vector<Bytes> replies{kStart};
    replies.insert(replies.end(), 25, block(4, false));
    run(replies);
    EXPECT_EQ(reads(), 1 + 20);
}

TEST_F(DownloadLine, CompleteFrameAnswersNextAfterEveryBlock) {
    std::vector<Bytes> replies{kStart};
    for (int i = 0; i < kFrameBlocks; ++i) {
        replies.push_back(block(static_cast<std::uint8_t>(i)));
    }
    const DownloadOutcome outcome = run(replies);
    EXPECT_EQ(outcome.end, DownloadEnd::Complete);
    EXPECT_EQ(answers(), std::vector<Answer>(kFrameBlocks, kNext));
    EXPECT_TRUE(label_.startsWith(QStringLiteral(" Speed="))) << label_.toStdString();
    EXPECT_TRUE(label_.endsWith(QStringLiteral("Sek")));
    EXPECT_EQ(painted_.back(), 284);
}

TEST_F(DownloadLine, WrongOrMissingStartByteKeepsNothing) {
    for (const Bytes& start : {Bytes{0x55}, Bytes{}}) {
        captions_.clear();
        const DownloadOutcome outcome = run({start});
        EXPECT_EQ(outcome.end, DownloadEnd::StartFailed);
        EXPECT_FALSE(outcome.keep());
        EXPECT_EQ(label_, "Error Start");
        EXPECT_EQ(captions_, std::vector<QString>{QStringLiteral("ERROR")});
        EXPECT_TRUE(painted_.empty());
    }
}

}  // namespace
}  // namespace nocta
