// Every exchange of the camera over a real pty, checked byte for byte from the panel's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "camera_fixture.h"

namespace nocta::camsim::test {
namespace {

using CamsimWire = CameraFixture;

const Bytes kReadSettings{0xF2, 0x01, 0xF3};
const Bytes kDefaultSettings{0xFF, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x80, 0x80};

struct Step {
    Bytes send;
    Bytes reply;  // exactly this, and nothing more; empty: no reply at all
    bool paced = false;
};

struct ExchangeCase {
    const char* name;
    std::uint8_t address;
    std::vector<Step> steps;
};

class Exchanges : public CameraFixture, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(Exchanges, AnswerExactly) {
    ASSERT_NO_FATAL_FAILURE(startCamera({.address = GetParam().address}));
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1));
        const Step& step = GetParam().steps[i];
        exchange(step.send, step.reply, step.paced);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Camsim, Exchanges,
    ::testing::Values(
        ExchangeCase{"DefaultSettings", 0, {{kReadSettings, kDefaultSettings}}},
        ExchangeCase{"PacedLikeThePanel", 0, {{kReadSettings, kDefaultSettings, true}}},
        // Each setting the reply carries, set by its command, comes back in its reply byte.
        ExchangeCase{"CommandsShowInSettings",
                     0,
                     {{{0xC0, 0x05, 0xC5}, {}},
                      {{0x8A, 0x01, 0x8B}, {}},
                      {{0xC6, 0x02, 0xC8}, {}},
                      {{0xB2, 0x64, 0x16}, {}},
                      {{0xC8, 0x00, 0xC8}, {}},
                      {{0x80, 0x01, 0x81}, {}},
                      {{0xD4, 0x00, 0xD4}, {}},
                      {{0x90, 0x88, 0x18}, {}},
                      {{0x92, 0x83, 0x15}, {}},
                      {{0x94, 0x00, 0x94}, {}},
                      {kReadSettings, {0xFF, 0x05, 0x08, 0x02, 0x64, 0x82, 0x88, 0x83, 0x00}}}},
        ExchangeCase{"TitlesOffGammaOneBlcOff",
                     0,
                     {{{0xD2, 0x07, 0xD9}, {}},
                      {{0x8E, 0x01, 0x8F}, {}},
                      {{0x80, 0x01, 0x81}, {}},
                      {{0x82, 0x01, 0x83}, {}},
                      {kReadSettings, {0xFF, 0x00, 0x10, 0x06, 0x00, 0x89, 0x00, 0x80, 0x80}}}},
        ExchangeCase{
            "BadChecksumDropped", 0, {{{0xC0, 0x05, 0xC6}, {}}, {kReadSettings, kDefaultSettings}}},
        ExchangeCase{"StrayBytesSkipped",
                     0,
                     {{{0x01, 0x02, 0xFF}, {}},
                      {{0xC0, 0x05, 0xC5}, {}},
                      {kReadSettings, {0xFF, 0x05, 0x00, 0x06, 0x00, 0x01, 0x00, 0x80, 0x80}}}},
        // Address 5: on (always plain), plain and foreign traffic ignored, own prefix served,
        // a new address taken, off under the new address.
        ExchangeCase{"Addressing",
                     5,
                     {{{0xE0, 0x01, 0xE1}, {}},
                      {kReadSettings, {}},
                      {{0x55, 0x07, 0x47, 0xF2, 0x01, 0xFA}, {}},
                      {{0x55, 0x05, 0x45, 0xF2, 0x01, 0xF3}, {}},
                      {{0x55, 0x05, 0x46, 0xF2, 0x01, 0xF8}, {}},
                      {{0x55, 0x05, 0x45, 0xF2, 0x01, 0xF8}, kDefaultSettings},
                      {{0x55, 0x05, 0x45, 0xE2, 0x07, 0xEE}, {}},
                      {{0x55, 0x05, 0x45, 0xF2, 0x01, 0xF8}, {}},
                      {{0x55, 0x07, 0x47, 0xE4, 0x01, 0xEC}, {}},
                      {kReadSettings, kDefaultSettings}}},
        // Address 200: the prefix's third byte wraps to 0x08.
        ExchangeCase{
            "HighAddressWraps",
            200,
            {{{0xE0, 0x01, 0xE1}, {}}, {{0x55, 0xC8, 0x08, 0xF2, 0x01, 0xBB}, kDefaultSettings}}},
        ExchangeCase{"LoopbackEchoes",
                     0,
                     {{concat({0x0F}, CameraFixture::loopbackFrame(0x55)),
                       concat({0x0F}, CameraFixture::loopbackFrame(0x55))},
                      {concat({0x0F}, CameraFixture::loopbackFrame(0x00)),
                       concat({0x0F}, CameraFixture::loopbackFrame(0x00))}}},
        // The loop-back opener is never prefixed, so it is echoed in addressed mode too.
        ExchangeCase{"LoopbackInAddressedMode",
                     3,
                     {{{0xE0, 0x01, 0xE1}, {}},
                      {concat({0x0F}, CameraFixture::loopbackFrame(0xFF)),
                       concat({0x0F}, CameraFixture::loopbackFrame(0xFF))}}}),
    [](const auto& c) { return std::string(c.param.name); });

// The speed request moves the camera after its checksum; bytes at the old speed are then
// garbage to it until the panel's end follows.
TEST_F(CamsimWire, SpeedChangeFollowsTheRequest) {
    ASSERT_NO_FATAL_FAILURE(startCamera());
    exchange({0xFC, 0x86, 0x82}, {});
    EXPECT_EQ(host_->state().baud, 115200);

    exchange(kReadSettings, {});
    const auto received = host_->received();
    ASSERT_EQ(received.size(), 6u);
    EXPECT_FALSE(received[2].garbled);
    EXPECT_TRUE(received[3].garbled);
    EXPECT_TRUE(received[5].garbled);
    EXPECT_TRUE(host_->accepted().size() == 1);

    line_->setBaud(115200);
    EXPECT_TRUE(nocta::test::waitUntil([&] { return host_->lineBaud() == 115200; }));
    exchange(kReadSettings, kDefaultSettings);
    // Back to 9600, addressed, as the panel does it in addressed mode.
    exchange({0xE0, 0x01, 0xE1}, {});
    exchange({0x55, 0x00, 0x40, 0xFC, 0xDA, 0xD6}, {});
    EXPECT_EQ(host_->state().baud, 9600);
}

// A look from before a quiet spell does not vouch for bytes sent after a quiet move to a wrong
// speed, whether the kernel announces the move or the camera has to look for it.
TEST_F(CamsimWire, BytesAfterAQuietMoveToAWrongSpeedAreGarbage) {
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "move announced" : "move unannounced");
        ASSERT_NO_FATAL_FAILURE(startCamera());
        if (!announced) {
            line_->clearExtproc();
        }
        exchange(kReadSettings, kDefaultSettings);
        line_->setBaud(115200);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        host_->clearRecords();
        exchange(kReadSettings, {});
        const auto received = host_->received();
        ASSERT_EQ(received.size(), 3u);
        EXPECT_TRUE(std::all_of(received.begin(), received.end(),
                                [](const ReceivedByte& r) { return r.garbled; }));
        EXPECT_TRUE(host_->accepted().empty());
    }
}

// A program that opens the line sets its speed before it sends, so its first bytes are judged by
// that speed, not by what the line ran at before the open: a camera at 115200 does not
// understand a readback sent at 9600 the moment the port is open, the first time or after a
// reopen.
TEST_F(CamsimWire, FirstBytesAfterAnOpenAreJudgedByTheSpeedTheOpenerSet) {
    struct Row {
        const char* name;
        bool openedBefore;  // first opened at the camera's speed, used, and closed again
        int lineBaud;
        bool understood;
    };
    for (const Row& row : {Row{"first open, another speed", false, 9600, false},
                           Row{"first open, the camera's speed", false, 115200, true},
                           Row{"reopened at another speed", true, 9600, false}}) {
        SCOPED_TRACE(row.name);
        line_.reset();
        host_ = std::make_unique<CameraHost>(
            HostOptions{.linkPath = link_, .camera = {.baud = 115200}});
        std::string error;
        ASSERT_TRUE(host_->start(&error)) << error;
        if (row.openedBefore) {
            line_ = std::make_unique<SlaveLine>(link_, 115200);
            exchange(kReadSettings, kDefaultSettings);
            line_.reset();
            host_->clearRecords();
        }
        // As QSerialPort opens a port: raw at the speed it finds, then at its own, and the
        // request at once.
        line_ = std::make_unique<SlaveLine>(link_, 115200);
        ASSERT_TRUE(line_->isOpen());
        line_->setBaud(row.lineBaud);
        exchange(kReadSettings, row.understood ? kDefaultSettings : Bytes{});
        const auto received = host_->received();
        ASSERT_EQ(received.size(), 3u);
        EXPECT_EQ(std::count_if(received.begin(), received.end(),
                                [](const ReceivedByte& r) { return r.garbled; }),
                  row.understood ? 0 : 3);
    }
}

// The pty is raw before the client touches it: no echo of what the camera sends, no 0x03
// swallowed as Ctrl-C, no newline translation either way.
TEST_F(CamsimWire, PtyIsRawBeforeTheClientSetsIt) {
    host_ = std::make_unique<CameraHost>(HostOptions{.linkPath = link_});
    std::string error;
    ASSERT_TRUE(host_->start(&error)) << error;
    line_ = std::make_unique<SlaveLine>(link_, 9600, false);
    ASSERT_TRUE(line_->isOpen());

    exchange({0xC0, 0x03, 0xC3}, {});
    exchange(kReadSettings, {0xFF, 0x03, 0x00, 0x06, 0x00, 0x01, 0x00, 0x80, 0x80});
    exchange({0xC0, 0x0A, 0xCA}, {});
    exchange(kReadSettings, {0xFF, 0x0A, 0x00, 0x06, 0x00, 0x01, 0x00, 0x80, 0x80});
    EXPECT_EQ(host_->received().size(), 12u);
}

// A whole frame: start byte, 72 blocks of the camera's picture; resend and stop obeyed.
TEST_F(CamsimWire, FrameDownload) {
    ASSERT_NO_FATAL_FAILURE(startCamera());
    exchange({0xE6, 0x01, 0xE7}, concat({0xAA}, block(1)));
    for (int k = 2; k <= 72; ++k) {
        SCOPED_TRACE("block " + std::to_string(k));
        exchange({0xFF}, block(k));
    }
    exchange({0xFF}, {});
    EXPECT_EQ(host_->stats().framesCompleted, 1);

    exchange({0xE6, 0x01, 0xE7}, concat({0xAA}, block(1)));
    exchange({0xF0}, block(1));
    exchange({0xFF}, block(2));
    exchange({0xF8}, {});
    exchange({0xFF}, {});  // no download runs: a stray byte
    EXPECT_EQ(host_->stats().framesStopped, 1);
    EXPECT_EQ(host_->stats().resends, 1);
}

// Commands sent between two blocks are applied; the download goes on with the picture it
// started with.
TEST_F(CamsimWire, CommandBetweenBlocks) {
    ASSERT_NO_FATAL_FAILURE(startCamera());
    const Bytes second = block(2);
    exchange({0xE6, 0x01, 0xE7}, concat({0xAA}, block(1)));
    exchange({0xC0, 0x07, 0xC7}, {});
    EXPECT_EQ(host_->state().exposure, 7);
    EXPECT_NE(block(2), second);
    exchange({0xFF}, second);
}

// After a hang-up a new camera takes the link over, and the old one leaves it alone.
TEST_F(CamsimWire, HangUpThenNewCameraTakesOver) {
    FaultPlan plan;
    plan.hangUpAfterBlock = 1;
    ASSERT_NO_FATAL_FAILURE(startCamera({}, plan));
    exchange({0xE6, 0x01, 0xE7}, concat({0xAA}, block(1)));
    EXPECT_TRUE(line_->seesHangUp());
    EXPECT_TRUE(nocta::test::waitUntil([&] { return host_->hungUp(); }));

    CameraHost second(HostOptions{.linkPath = link_});
    std::string error;
    ASSERT_TRUE(second.start(&error)) << error;
    host_.reset();
    EXPECT_EQ(std::filesystem::read_symlink(link_).string(), second.slavePath());

    SlaveLine reopened(link_);
    ASSERT_TRUE(reopened.isOpen());
    reopened.send(kReadSettings);
    EXPECT_EQ(reopened.read(9), kDefaultSettings);

    // The client closing its port does not disturb the camera, which holds the slave too.
    line_.reset();
    {
        SlaveLine again(link_);
        again.send(kReadSettings);
        EXPECT_EQ(again.read(9), kDefaultSettings);
    }
    second.stop();
    EXPECT_FALSE(std::filesystem::is_symlink(link_));
}

}  // namespace
}  // namespace nocta::camsim::test
