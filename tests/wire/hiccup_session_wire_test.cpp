// Frames over lines that are not perfect, with no window: a camera that pauses mid-block or
// floods the line, and a start byte that takes long, against the virtual camera sending at the
// line's own rate. The command-line tool runs exactly this session code.
#include "link/link_factory.h"
#include "session/frame_download.h"
#include "session/line_session.h"
#include "support/camera_rig.h"
#include "support/wait.h"
#include "traffic/traffic_log.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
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
};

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

// The rest of a paused block arrives after the read has ended short: it must pass before the
// block is asked for again, or every later read is out of step by it.
TEST_F(HiccupWire, APauseInABlockCostsOneResend) {
    camsim::FaultPlan faults;
    faults.stall = camsim::StallFault{5, 60};
    auto& camera = start(115200, faults);
    const DownloadOutcome outcome = download();
    EXPECT_EQ(outcome.end, DownloadEnd::Complete);
    // One for the pause; a machine busy enough to hold the camera's thread up may add more, as
    // it would to any read.
    EXPECT_GE(outcome.retries, 1);
    EXPECT_EQ(camera.stats().resends, outcome.retries);
    EXPECT_EQ(frame_, camera.currentPicture());
    EXPECT_EQ(shown_.back(), QStringLiteral("Retry=%1").arg(outcome.retries));
    EXPECT_EQ(tone_, Tone::Good);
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
