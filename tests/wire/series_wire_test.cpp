// "Серия кадров…" against the virtual camera: each frame a download as the button makes it,
// the frames that came whole written into the chosen folder.
#include "wire/wire_fixture.h"

#include "panels/frame_series_window.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace nocta::test {
namespace {

class SeriesWire : public WireTest {
protected:
    FrameSeriesWindow& series() { return main().frameSeries(); }
};

TEST_F(SeriesWire, ThreeFramesOneFailedIsCountedAndTheSeriesGoesOn) {
    camsim::FaultPlan noStart;
    noStart.noStartByte = true;
    auto& camera = startCamera(QStringLiteral("COM1"), {}, noStart);
    startConnected();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Something of the operator's already in the folder stays as it is.
    const QString theirs = QDir(folder.path()).filePath("Nocta_A0_notes.bmp");
    {
        QFile f(theirs);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a frame");
    }

    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    series().setPlan(2, 3, folder.path());
    ASSERT_TRUE(series().start());
    // The first frame fails at its start byte; the camera gives up on it within a second, well
    // before the second frame's turn.
    ASSERT_TRUE(waitUntil([&] { return series().failed() == 1; }, 10000));
    EXPECT_EQ(series().saved(), 0);
    EXPECT_TRUE(series().running()) << "a failed frame does not end the series";
    camera.setFaults({});
    ASSERT_TRUE(waitUntil([&] { return !series().running(); }, 20000))
        << series().stateText().toStdString();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    EXPECT_EQ(series().saved(), 2);
    EXPECT_EQ(series().failed(), 1);
    EXPECT_EQ(series().countsText().toStdString(), "Записано: 2, не удалось: 1");
    EXPECT_EQ(series().stateText().toStdString(), "Серия закончена");
    EXPECT_EQ(camera.stats().framesCompleted, 2);

    QStringList names = QDir(folder.path()).entryList({"*.bmp"}, QDir::Files, QDir::Name);
    names.removeOne("Nocta_A0_notes.bmp");
    ASSERT_EQ(names.size(), 2) << names.join(' ').toStdString();
    const QRegularExpression pattern(
        R"(^Nocta_A0_(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2})_(\d{4})\.bmp$)");
    QStringList numbers;
    for (const QString& name : names) {
        const auto match = pattern.match(name);
        ASSERT_TRUE(match.hasMatch()) << name.toStdString();
        const QDateTime at =
            QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
        EXPECT_TRUE(at >= before && at <= after) << name.toStdString();
        numbers << match.captured(2);
        EXPECT_EQ(frameFileRows(QDir(folder.path()).filePath(name)), camera.currentPicture());
    }
    EXPECT_EQ(numbers, (QStringList{"0002", "0003"})) << "the failed frame keeps its number";

    QFile kept(theirs);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "not a frame");
    // Each frame was a press of the button: the automatic files went on as they do.
    EXPECT_EQ(main().frameCounter(), 3);
    EXPECT_EQ(frameFileRows(app_.path("Nocta_A0_3.bmp")), camera.currentPicture());
}

TEST_F(SeriesWire, FrameWaitsForThePressedDownloadAndStopEndsTheSeries) {
    camsim::FaultPlan faults;
    faults.pace = true;  // 2.4 s a frame at 921600 baud
    auto& camera = startCamera(QStringLiteral("COM1"), {.baud = 921600}, faults);
    startConnected("Port=COM1\nSpeed=921600\nRS485=0\n");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    series().setPlan(0, 0, folder.path());  // one after another until stopped

    // Started while the button's download runs: its first frame waits for that one.
    QString whileThePressRuns;
    QTimer::singleShot(300, [&] { EXPECT_TRUE(series().start()); });
    QTimer::singleShot(800, [&] { whileThePressRuns = series().stateText(); });
    app_.control<QPushButton>("Button5")->click();
    EXPECT_EQ(whileThePressRuns.toStdString(), "Кадр 1 ждёт: идёт обмен с камерой");
    EXPECT_EQ(camera.stats().framesCompleted, 1);

    // Stopped during its own first frame: the frame ends, is neither written nor counted as a
    // failure, and the series ends.
    QString whileTheFrameRuns;
    QTimer::singleShot(600, [&] {
        whileTheFrameRuns = series().stateText();
        series().stop();
    });
    ASSERT_TRUE(waitUntil([&] { return !series().running(); }, 10000))
        << series().stateText().toStdString();
    EXPECT_EQ(whileTheFrameRuns.toStdString(), "Кадр 1: идёт загрузка");
    EXPECT_EQ(series().stateText().toStdString(), "Серия остановлена");
    EXPECT_EQ(series().countsText().toStdString(), "Записано: 0, не удалось: 0");
    EXPECT_TRUE(waitUntil([&] { return camera.stats().framesStopped == 1; }));
    EXPECT_EQ(camera.stats().framesAbandoned, 0);
    EXPECT_TRUE(QDir(folder.path()).entryList({"*.bmp"}, QDir::Files).isEmpty());
    pump(300);
    EXPECT_EQ(camera.stats().framesCompleted + camera.stats().framesStopped, 2)
        << "no frame after the stop";
}

TEST_F(SeriesWire, PortLostMidFrameIsAFailedFrameNotTheEnd) {
    BoxAnswerer boxes;  // a failed open must not hold the test
    camsim::FaultPlan hangUp;
    hangUp.hangUpAfterBlock = 10;  // an adapter unplugged mid-frame
    startCamera(QStringLiteral("COM1"), {}, hangUp);
    startConnected();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    series().setPlan(60, 3, folder.path());
    ASSERT_TRUE(series().start());
    ASSERT_TRUE(waitUntil([&] { return series().failed() == 1 || !series().running(); }, 10000));
    EXPECT_EQ(statusText().toStdString(), "Port closed");
    EXPECT_TRUE(series().running()) << "only the program's end ends a series";
    EXPECT_EQ(series().countsText().toStdString(), "Записано: 0, не удалось: 1");
    EXPECT_EQ(series().findChild<QLabel*>("seriesProblem")->text().toStdString(),
              "Кадр 1: порт закрыт");
    series().stop();
    EXPECT_FALSE(series().running());
}

TEST_F(SeriesWire, BothContextMenusOpenTheOneSeriesWindow) {
    startCamera();
    startConnected();
    const auto seriesAction = [](const QWidget& window) -> QAction* {
        for (QAction* action : window.actions()) {
            if (action->text() == QStringLiteral("Серия кадров…")) {
                return action;
            }
        }
        return nullptr;
    };
    for (QWidget* window :
         {static_cast<QWidget*>(&main()), static_cast<QWidget*>(&*app_.windows().form3)}) {
        SCOPED_TRACE(window->objectName().toStdString());
        QAction* action = seriesAction(*window);
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_TRUE(series().isVisible());
        series().close();
    }
}

}  // namespace
}  // namespace nocta::test
