// The series window with a stand-in for the main window's download: what it counts, when it
// waits, and what ends it.
#include "panels/frame_series_window.h"

#include "capture/frame_image.h"
#include "support/wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace nocta {
namespace {

using test::waitUntil;

class FrameSeriesWindowTest : public ::testing::Test {
protected:
    // The window with a camera whose frames come as `next` says; frames are counted in `taken`.
    FrameSeriesWindow& window(std::function<FrameTaken()> next) {
        SeriesCamera camera;
        camera.mustWait = [this] { return busy; };
        camera.take = [this, next = std::move(next)] {
            ++taken;
            return next();
        };
        camera.stopFrame = [this] { ++frameStops; };
        window_ = std::make_unique<FrameSeriesWindow>(std::move(camera), folder.path(), nullptr);
        return *window_;
    }
    static FrameTaken whole() {
        FrameTaken t;
        t.whole = true;
        t.address = 4;
        t.frame = makeGreyFrame();
        return t;
    }
    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files); }
    std::string problem() const {
        return window_->findChild<QLabel*>("seriesProblem")->text().toStdString();
    }

    QTemporaryDir folder;
    bool busy = false;
    int taken = 0;
    int frameStops = 0;
    std::unique_ptr<FrameSeriesWindow> window_;
};

TEST_F(FrameSeriesWindowTest, FailuresOfEveryKindAreCountedAndTheSeriesGoesOn) {
    struct Case {
        const char* name;
        FrameTaken taken;
        const char* problem;
    };
    FrameTaken closedPort;
    closedPort.portClosed = true;
    FrameTaken startError;
    startError.label = "Error Start";
    FrameTaken stoppedByTheButton;
    stoppedByTheButton.stopped = true;
    FrameTaken ringFileFailed = whole();
    ringFileFailed.fileError = "Nocta_A4_1.bmp не записан: No space left on device";
    const Case cases[] = {
        {"the port is closed", closedPort, "Кадр 1: порт закрыт"},
        {"a wrong start", startError, "Кадр 1: Error Start"},
        {"the download button's stop", stoppedByTheButton, "Кадр 1 остановлен"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int n = 0;
        auto& series = window([&] { return ++n == 1 ? c.taken : whole(); });
        series.setPlan(0, 2, folder.path());
        ASSERT_TRUE(series.start());
        ASSERT_TRUE(waitUntil([&] { return !series.running(); }));
        EXPECT_EQ(series.failed(), 1);
        EXPECT_EQ(series.saved(), 1);
        EXPECT_EQ(problem(), c.problem);
    }
    // The automatic file could not be written, the series' own one was: told, not a failure.
    auto& series = window([&] { return ringFileFailed; });
    series.setPlan(0, 1, folder.path());
    ASSERT_TRUE(series.start());
    ASSERT_TRUE(waitUntil([&] { return !series.running(); }));
    EXPECT_EQ(series.failed(), 0);
    EXPECT_EQ(series.saved(), 1);
    EXPECT_EQ(problem(), "Nocta_A4_1.bmp не записан: No space left on device");
}

// The interval runs from the start of one frame to the start of the next: after a frame that
// took most of it, the next is due in what is left, not in a whole interval more.
TEST_F(FrameSeriesWindowTest, IntervalRunsFromStartToStart) {
    constexpr int kFrameMs = 600;
    auto& series = window([] {
        QElapsedTimer frameTime;
        frameTime.start();
        while (frameTime.elapsed() < kFrameMs) {
            QThread::msleep(10);  // a download that takes its time, as a slow line's does
        }
        return whole();
    });
    series.setPlan(1, 2, folder.path());
    ASSERT_TRUE(series.start());
    ASSERT_TRUE(waitUntil([&] { return series.saved() == 1; }));
    // The timer that starts the next frame: the precise one (the countdown's is coarse).
    QTimer* next = nullptr;
    for (QTimer* t : series.findChildren<QTimer*>()) {
        if (t->timerType() == Qt::PreciseTimer) {
            next = t;
        }
    }
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(next->isActive());
    EXPECT_LE(next->remainingTime(), 1000 - kFrameMs);
    ASSERT_TRUE(waitUntil([&] { return !series.running(); }));
    EXPECT_EQ(series.saved(), 2);
}

TEST_F(FrameSeriesWindowTest, FolderThatTakesNoFilesIsRefusedBeforeAnyFrame) {
    const QString plain = folder.filePath("plain");
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    auto& series = window(whole);
    for (const QString& where : {plain, QString()}) {
        series.setPlan(0, 1, where);
        EXPECT_FALSE(series.start());
        EXPECT_FALSE(series.running());
        EXPECT_TRUE(problem().starts_with("Папка ")) << problem();
    }
    EXPECT_EQ(taken, 0);
}

TEST_F(FrameSeriesWindowTest, FrameWaitsWhileTheLineIsBusyAndCloseStopsIt) {
    busy = true;
    auto& series = window(whole);
    series.setPlan(0, 0, folder.path());
    ASSERT_TRUE(series.start());
    ASSERT_TRUE(waitUntil([&] { return series.stateText().contains("ждёт"); }));
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(taken, 0);
    busy = false;
    ASSERT_TRUE(waitUntil([&] { return taken >= 2; }));
    series.close();
    EXPECT_FALSE(series.running());
    const int atClose = taken;
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(taken, atClose) << "nothing after the close";
    EXPECT_EQ(series.stateText().toStdString(), "Серия остановлена");
    EXPECT_EQ(files().size(), static_cast<qsizetype>(series.saved()));
}

TEST_F(FrameSeriesWindowTest, ProgramEndingEndsTheSeriesUncounted) {
    FrameTaken closing;
    closing.closed = true;
    auto& series = window([&] { return closing; });
    series.setPlan(0, 5, folder.path());
    ASSERT_TRUE(series.start());
    ASSERT_TRUE(waitUntil([&] { return !series.running(); }));
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(series.countsText().toStdString(), "Записано: 0, не удалось: 0");
}

}  // namespace
}  // namespace nocta
