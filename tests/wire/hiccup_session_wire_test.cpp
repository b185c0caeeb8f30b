// Frames over lines that are not perfect, with no window: a camera that pauses mid-block, stops
// there, loses bytes on the line or floods it, and a start byte that takes long, against the
// virtual camera sending at the line's own rate. The command-line tool runs exactly this session
// code.
#include "link/link_factory.h"
#include "session/frame_download.h"
#include "session/line_session.h"
#include "support/block_answers.h"
#include "support/camera_rig.h"
#include "support/wait.h"
#include "traffic/traffic_log.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

namespace nocta::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

class HiccupWire : public ::testing::Test {
protected:
    // A paced camera at `baud` with `faults`, and the session's port open at the same speed.
    camsim::CameraHost& start(int baud, camsim::FaultPlan faults) {
        camsim::CameraConfig config;
        config.baud = baud;
        EXPECT_TRUE(rig_.startCamera(config, paced(std::move(faults)))) << rig_.error();
        EXPECT_TRUE(session_.openPort(QStringLiteral("COM1"), baud));
        return rig_.camera();
    }

    DownloadOutcome download(int fields = 0) {
        shown_.clear();
        DownloadHooks hooks;
        hooks.pump = [] { QCoreApplication::processEvents(); };
        hooks.status = [this](const QString& text, Tone tone) {
            shown_.push_back(text);
            tone_ = tone;
        };
        hooks.stopRequested = [this] { return stop_; };
        hooks.paint = [this](int firstRow, std::span<const std::uint8_t, kBlockPixels> pixels) {
            std::copy(pixels.begin(), pixels.end(),
                      frame_.begin() + static_cast<std::ptrdiff_t>(firstRow) * kFrameWidth);
            if (stopAfterRow_ > 0 && firstRow + kBlockRows >= stopAfterRow_) {
                stop_ = true;
            }
        };
        return runFrameDownload(
            session_, [] { return Addressing{}; }, [fields] { return fields; }, hooks);
    }

    CameraRig rig_;
    TrafficLog traffic_;
    LineSession session_{[this] {
        return createSerialLink(fixedPortNames(PortNames(std::map<QString, QString>{
                                    {QStringLiteral("COM1"), rig_.device()}})),
                                &traffic_);
    }};
    Bytes frame_ = Bytes(static_cast<std::size_t>(kFrameWidth) * kFrameHeight, 0);
    std::vector<QString> shown_;
    Tone tone_ = Tone::Keep;
    bool stop_ = false;
    int stopAfterRow_ = 0;  // a stop is asked for once the rows up to here are in; 0 never
};

// How a download ended and the last lines of the traffic log, for a check that failed.
std::string told(const DownloadOutcome& outcome, const TrafficLog& log) {
    std::string out = "end " + std::to_string(static_cast<int>(outcome.end)) + ", blocks " +
                      std::to_string(outcome.blocks) + ", resends " +
                      std::to_string(outcome.retries) + "; the log's last lines:";
    for (std::size_t i = log.size() > 24 ? log.size() - 24 : 0; i < log.size(); ++i) {
        out += "\n  " + log.line(i).toStdString();
    }
    return out;
}

bool logHas(const TrafficLog& log, const QString& text) {
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log.line(i).contains(text)) {
            return true;
        }
    }
    return false;
}

// "Ожидание: N с" with N among `seconds`.
bool isCountdown(const QString& text, std::initializer_list<int> seconds) {
    return std::any_of(seconds.begin(), seconds.end(),
                       [&](int n) { return text == QStringLiteral("Ожидание: %1 с").arg(n); });
}

// A camera that pauses in the middle of a block, up to the stall allowance, at the speeds sites
// use: the download waits for the rest of the block before it asks again, so the pause costs
// the block one resend (two when the pause ends just as the wait gives up). At 9600 baud a
// whole frame takes almost four minutes: there the pause is in block 1 and the download is
// stopped once that block is in.
struct PauseCase {
    const char* name;
    int baud;
    int ms;
    int block;   // the block that pauses
    bool whole;  // a whole frame, else one stopped after the paused block
};
void PrintTo(const PauseCase& c, std::ostream* os) {
    *os << c.name;
}

class PauseInABlock : public HiccupWire, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(PauseInABlock, CostsTheBlockOneResendAndTheFrameComesWhole) {
    const PauseCase& c = GetParam();
    camsim::FaultPlan faults;
    faults.stalls = {camsim::StallFault{c.block, c.ms}};
    auto& camera = start(c.baud, faults);
    if (!c.whole) {
        stopAfterRow_ = c.block * kBlockRows;
    }
    const DownloadOutcome outcome = download();
    SCOPED_TRACE(told(outcome, traffic_));
    const std::map<int, int> resends = resendsPerBlock(camera.received());
    const int paused = resends.count(c.block) != 0 ? resends.at(c.block) : 0;
    EXPECT_GE(paused, 1) << "the paused block was read short and asked for again";
    EXPECT_LE(paused, 2) << "the rest of the block passed before it was asked for again";
    EXPECT_EQ(outcome.retries, camera.stats().resends);
    const camsim::Picture picture = camera.currentPicture();
    if (c.whole) {
        EXPECT_EQ(outcome.end, DownloadEnd::Complete);
        EXPECT_EQ(frame_, picture);
        EXPECT_EQ(shown_.back(), QStringLiteral("Retry=%1").arg(outcome.retries));
    } else {
        EXPECT_EQ(outcome.end, DownloadEnd::Stopped);
        ASSERT_EQ(outcome.blocks, c.block + 1);
        const auto rows = static_cast<std::ptrdiff_t>(outcome.blocks) * kBlockRows * kFrameWidth;
        EXPECT_TRUE(std::equal(frame_.begin(), frame_.begin() + rows, picture.begin()));
    }
    EXPECT_EQ(tone_, Tone::Good);
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, PauseInABlock,
    ::testing::Values(PauseCase{"921600 baud, 60 ms", 921600, 60, 5, true},
                      PauseCase{"921600 baud, 100 ms", 921600, 100, 5, true},
                      PauseCase{"921600 baud, 300 ms", 921600, 300, 5, true},
                      PauseCase{"921600 baud, 1000 ms", 921600, 1000, 5, true},
                      PauseCase{"115200 baud, 60 ms", 115200, 60, 5, true},
                      PauseCase{"115200 baud, 100 ms", 115200, 100, 5, true},
                      PauseCase{"115200 baud, 300 ms", 115200, 300, 5, true},
                      PauseCase{"115200 baud, 1000 ms", 115200, 1000, 5, true},
                      PauseCase{"9600 baud, 60 ms, stopped after block 2", 9600, 60, 1, false},
                      PauseCase{"9600 baud, 100 ms, stopped after block 2", 9600, 100, 1, false},
                      PauseCase{"9600 baud, 300 ms, stopped after block 2", 9600, 300, 1, false},
                      PauseCase{"9600 baud, 1000 ms, stopped after block 2", 9600, 1000, 1,
                                false}));

// Pauses in three blocks of one frame, the longest the allowance.
TEST_F(HiccupWire, ThreePausesInOneFrameCostOneResendEach) {
    camsim::FaultPlan faults;
    ASSERT_FALSE(camsim::addFault(faults, "stall=5:100,30:300,60:1000").has_value());
    auto& camera = start(921600, faults);
    const DownloadOutcome outcome = download();
    SCOPED_TRACE(told(outcome, traffic_));
    EXPECT_EQ(outcome.end, DownloadEnd::Complete);
    EXPECT_EQ(frame_, camera.currentPicture());
    const std::map<int, int> resends = resendsPerBlock(camera.received());
    for (const int block : {5, 30, 60}) {
        SCOPED_TRACE(block);
        const int paused = resends.count(block) != 0 ? resends.at(block) : 0;
        EXPECT_GE(paused, 1);
        EXPECT_LE(paused, 2);
    }
    EXPECT_TRUE(logHas(traffic_, QStringLiteral("the rest of the reply: 2009 bytes came in")))
        << "the log shows each wait for a rest";
}

// A camera that stops for good in the middle of a block: the download waits out the allowance,
// asks once more, and when nothing comes ends in red, saying where the camera stopped; the rows
// that came are kept.
TEST_F(HiccupWire, ACameraThatStopsMidBlockEndsSayingWhere) {
    camsim::FaultPlan faults;
    faults.stalls = {camsim::StallFault{5, 600'000}};
    auto& camera = start(921600, faults);
    const DownloadOutcome outcome = download();
    EXPECT_EQ(outcome.end, DownloadEnd::LineFailed);
    EXPECT_EQ(outcome.blocks, 4);
    EXPECT_EQ(outcome.retries, 1);
    EXPECT_TRUE(outcome.keep());
    EXPECT_EQ(outcome.stalledBlock, 5);
    EXPECT_EQ(downloadStallText(outcome),
              QStringLiteral("the camera stopped sending for over 1 s in block 5"));
    EXPECT_EQ(shown_.back(), "ERROR--- Line 16");
    EXPECT_EQ(tone_, Tone::Bad);
    const camsim::Picture picture = camera.currentPicture();
    const auto rows = static_cast<std::ptrdiff_t>(16) * kFrameWidth;
    EXPECT_TRUE(std::equal(frame_.begin(), frame_.begin() + rows, picture.begin()));
    // The allowance was waited out, then a block's read time-out: lower bounds only.
    EXPECT_GE(outcome.elapsedMs, LineSession::kDefaultStallAllowanceMs);
    EXPECT_TRUE(logHas(
        traffic_, QStringLiteral("for the rest of the reply (2009 bytes): the line stayed quiet")));
}

// Bytes lost on the line leave a block short though it took its whole time: nothing more is
// owed, and the block is asked for again at once, without waiting for a rest that cannot come.
TEST_F(HiccupWire, ABlockThatLostBytesOnTheLineIsAskedForAgainAtOnce) {
    camsim::FaultPlan faults;
    faults.shortBlock = camsim::BlockFault{5, false};
    auto& camera = start(921600, faults);
    const DownloadOutcome outcome = download();
    EXPECT_EQ(outcome.end, DownloadEnd::Complete);
    EXPECT_EQ(frame_, camera.currentPicture());
    const std::map<int, int> resends = resendsPerBlock(camera.received());
    EXPECT_EQ(resends.count(5) != 0 ? resends.at(5) : 0, 1);
    EXPECT_FALSE(logHas(traffic_, QStringLiteral("for the rest of the reply")))
        << "no wait for the rest of a block whose time was over";
    EXPECT_EQ(camera.stats().framesAbandoned, 0);
}

// A line that keeps bringing bytes where a block's rest should have ended cannot carry a resend:
// the download ends as a line failure without asking, and the next transactions, started while
// the junk still comes, wait for it to pass and then succeed.
TEST_F(HiccupWire, AFloodEndsTheDownloadAndTheNextTransactionsStartClean) {
    camsim::FaultPlan faults;
    faults.flood = camsim::FloodFault{5, 400};
    auto& camera = start(115200, faults);
    const DownloadOutcome failed = download();
    EXPECT_EQ(failed.end, DownloadEnd::LineFailed);
    EXPECT_EQ(failed.blocks, 4);
    EXPECT_EQ(failed.retries, 0);
    EXPECT_EQ(camera.stats().resends, 0) << "nothing asked of a flooded line";
    EXPECT_EQ(shown_.back(), "ERROR--- Line 16");
    EXPECT_EQ(tone_, Tone::Bad);

    camsim::FaultPlan paced;
    paced.pace = true;
    camera.setFaults(paced);
    const ReadbackResult settings = session_.readSettings({});
    ASSERT_TRUE(settings.settings.has_value()) << "the readback after the flood";
    EXPECT_TRUE(logHas(traffic_, QStringLiteral("noise, dropped")));

    const DownloadOutcome next = download();
    EXPECT_EQ(next.end, DownloadEnd::Complete);
    EXPECT_EQ(next.retries, 0);
    EXPECT_EQ(frame_, camera.currentPicture());
}

// Night fields at their highest make the start byte's wait 82 s: the caller's events run all the
// while, the wait is counted down after its first second, and a stop or the session's end ends
// it at once.
TEST_F(HiccupWire, TheStartWaitKeepsItsCallerAliveAndEndsWhenAsked) {
    struct Case {
        const char* name;
        bool close;
        DownloadEnd end;
    };
    const Case cases[] = {
        {"the operator's stop", false, DownloadEnd::Stopped},
        {"the program's end", true, DownloadEnd::Closed},
    };
    camsim::FaultPlan faults;
    faults.silent = true;
    start(9600, faults);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stop_ = false;
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(100);
        QTimer::singleShot(1500, [&] {
            if (c.close) {
                session_.close();
            } else {
                stop_ = true;
            }
        });
        const DownloadOutcome outcome = download(12);
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(outcome.blocks, 0);
        EXPECT_GE(ticks, 10) << "the caller's timer ran during the wait";
        ASSERT_FALSE(shown_.empty());
        EXPECT_TRUE(isCountdown(shown_.front(), {81, 82}))
            << "counted down once a second has passed, not before: "
            << shown_.front().toStdString();
        if (!c.close) {
            EXPECT_EQ(shown_.back(), "ERROR--- Line 0");
            EXPECT_EQ(tone_, Tone::Bad);
            EXPECT_LT(outcome.elapsedMs, 20'000);
        }
    }
}

}  // namespace
}  // namespace nocta::test
