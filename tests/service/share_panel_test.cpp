// The panel, offscreen, on a share port of noctad: its transactions end as they would on a local
// port while the service polls the same line in the gaps, and neither side's bytes reach into
// the other's exchanges.
#include "share_fixture.h"
#include "support/app_fixture.h"
#include "support/camera_rig.h"
#include "support/frame_rows.h"
#include "traffic/traffic_log.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <mutex>

using namespace nocta;
using namespace nocta::test;

namespace {

class SharePanel : public Share {
protected:
    void TearDown() override {
        app_.stop();
        Share::TearDown();
    }

    QString statusText() { return app_.control<QLabel>("COMLabel")->text(); }

    // Lines of the panel's traffic log that end with `what`.
    int panelLines(const QString& what) {
        int n = 0;
        for (std::size_t i = 0; i < log_.size(); ++i) {
            n += log_.line(i).endsWith(what) ? 1 : 0;
        }
        return n;
    }

    // The panel's traffic log, for a failure's message.
    QString panelLog() {
        QStringList lines;
        for (std::size_t i = 0; i < log_.size(); ++i) {
            lines << log_.line(i);
        }
        return lines.join('\n');
    }

    QStringList cameraLog() {
        const std::lock_guard lock(cameraLogMutex_);
        return cameraLog_;
    }

    // The service got its turn since `before`, within a few of its poll rounds.
    bool pollsAdvancedFrom(int before) {
        return waitUntil([&] { return polls() > before; }, 10'000);
    }

    TrafficLog log_;  // outlives the windows
    AppFixture app_;
    std::mutex cameraLogMutex_;
    QStringList cameraLog_;
};

TEST_F(SharePanel, PanelTransactionsEndAsOnALocalPortWhileThePollsGoOn) {
    startLine(921600, [this](const std::string& line) {
        const std::lock_guard lock(cameraLogMutex_);
        cameraLog_ << QString::fromStdString(line);
    });
    if (HasFatalFailure()) {
        return;
    }
    camsim::CameraState state = camera_->state();
    state.exposure = 7;
    camera_->setState(state);

    QFile ini(app_.iniPath());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Ports]\nCOM1=" + share().toUtf8() +
              "\n[Setup]\nPort=COM1\nSpeed=921600\nRS485=1\n");
    ini.close();
    app_.start({}, &log_);
    ASSERT_TRUE(waitForStartupReadback(app_.main()));
    // The panel starts unaddressed; the cameras on this bus listen to camera 3 and 5 by name.
    app_.control<QSpinBox>("SpinEdit1")->setValue(3);
    app_.control<QCheckBox>("CheckBox3")->setChecked(true);
    waitUntil([] { return false; }, 400);  // the mode switch goes out first

    const int pollsAtStart = polls();
    auto readback = [&] {
        const int replies = panelLines(QStringLiteral("ответ настроек"));
        app_.control<QPushButton>("Button1")->click();
        return waitUntil([&] { return panelLines(QStringLiteral("ответ настроек")) > replies; }) &&
               waitUntil([&] { return statusText() == QStringLiteral("Port opened"); });
    };
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(readback()) << "readback " << i << ": " << statusText().toStdString();
        EXPECT_EQ(app_.control<QSlider>("TrackBar6")->value(), 7);
    }
    EXPECT_TRUE(pollsAdvancedFrom(pollsAtStart));

    const FrameRows picture = camera_->currentPicture();
    for (int i = 0; i < 3; ++i) {
        const int before = polls();
        app_.control<QPushButton>("Button5")->click();
        EXPECT_TRUE(statusText().startsWith(QStringLiteral(" Speed=")))
            << statusText().toStdString();
        EXPECT_TRUE(pollsAdvancedFrom(before)) << "after frame " << i;
    }
    const QStringList files = QDir(app_.path(QString())).entryList({"Nocta_A*"}, QDir::Files);
    ASSERT_EQ(files.size(), 3) << files.join(' ').toStdString();
    for (const QString& name : files) {
        EXPECT_EQ(frameFileRows(app_.path(name)), picture) << name.toStdString();
    }

    QTest::sendKeyEvent(QTest::Click, app_.control<QSlider>("TrackBar6"), Qt::Key_unknown,
                        QStringLiteral("c"), Qt::NoModifier);
    EXPECT_EQ(statusText(), QStringLiteral("Test N3 $00 OK "));

    // A speed change there and back, each speed confirmed by a readback.
    for (const int speed : {115200, 921600}) {
        SCOPED_TRACE(speed);
        auto* speeds = app_.control<QComboBox>("ComboBox2");
        const int index = speeds->findText(QString::number(speed));
        ASSERT_GE(index, 0);
        speeds->setCurrentIndex(index);
        emit speeds->activated(index);
        ASSERT_TRUE(waitUntil([&] { return camera_->state().baud == speed; }));
        EXPECT_TRUE(readback()) << statusText().toStdString();
        const int before = polls();
        EXPECT_TRUE(pollsAdvancedFrom(before));
        EXPECT_EQ(lineSpeed(), speed) << "the polls follow the camera";
    }
    EXPECT_GT(polls(), pollsAtStart);

    // What reached the panel: its own replies, no poll's. The loop-back test is never addressed:
    // camera 5 echoes it too, after camera 3, as on a local port, and the panel drops that echo.
    EXPECT_EQ(panelLines(QStringLiteral("ответ настроек")), 22);
    const QStringList panel = panelLog().split('\n');
    for (const QString& line : panel.filter(QStringLiteral("шум"))) {
        EXPECT_TRUE(line.contains(QStringLiteral("[754 байт] 0F "))) << line.toStdString();
    }
    // What reached the camera: every exchange whole and in order, no byte of one inside another.
    expectExchangesWhole();
    // Camera 5 hears camera 3's frame answers as stray bytes; camera 3 must hear none.
    QStringList lines = cameraLog();
    lines.removeIf([](const QString& line) {
        return line.startsWith(QStringLiteral("[5]")) &&
               line.endsWith(QStringLiteral("stray byte: skipped"));
    });
    for (const char* fault : {"dropped", "garbage", "abandoned", "stray byte", "forgotten"}) {
        EXPECT_TRUE(lines.filter(QLatin1String(fault), Qt::CaseInsensitive).isEmpty())
            << fault << ":\n"
            << lines.filter(QLatin1String(fault), Qt::CaseInsensitive).join('\n').toStdString();
    }
}

}  // namespace
