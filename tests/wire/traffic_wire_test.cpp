// The traffic log attached to the program's link against the virtual camera, and the reason in
// the "Port closed" box.
#include "wire/wire_fixture.h"

#include "panels/traffic_log_window.h"
#include "traffic/traffic_log.h"

#include <QAction>
#include <QKeyEvent>
#include <QPushButton>
#include <QSerialPort>

namespace nocta::test {
namespace {

class TrafficWire : public WireTest {
protected:
    // The meanings of the log's lines from `from` on, in order.
    std::vector<QString> meaningsFrom(std::size_t from) const {
        std::vector<QString> out;
        for (std::size_t i = from; i < log_.size(); ++i) {
            // Wall-clock time, milliseconds and direction take 44 columns, then two blanks and
            // the hex, which has no double blank in it and at least one character.
            const QString line = log_.line(i);
            const qsizetype gap = line.indexOf(QStringLiteral("  "), 44 + 2 + 3);
            out.push_back(gap < 0 ? QString() : line.mid(gap).trimmed());
        }
        return out;
    }

    TrafficLogWindow& window() { return *app_.windows().trafficLog; }

    TrafficLog log_;
};

// Counts the key presses that reach the object it watches.
struct KeyCounter : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
        keys += event->type() == QEvent::KeyPress ? 1 : 0;
        return false;
    }
    int keys = 0;
};

// True when `want` appears in `lines` in this order, other lines allowed between.
bool inOrder(const std::vector<QString>& lines, const std::vector<QString>& want) {
    std::size_t w = 0;
    for (const QString& line : lines) {
        if (w < want.size() && line == want[w]) {
            ++w;
        }
    }
    return w == want.size();
}

std::string dump(const std::vector<QString>& lines) {
    std::string out;
    for (const QString& l : lines) {
        out += l.toStdString() + "\n";
    }
    return out;
}

TEST_F(TrafficWire, CtrlLShowsTheLogOfTheReadbackAndADownloadAndTheKeyGoesOn) {
    startCamera();
    startLogged(log_);
    ASSERT_TRUE(waitUntil([this] { return outTimer()->isActive(); }));
    EXPECT_EQ(statusText(), "Port opened");

    // Ctrl+L reaches the focused control as well: the key preview eats nothing.
    auto* box = app_.control<QComboBox>("ComboBox2");
    KeyCounter reached;
    box->installEventFilter(&reached);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier, QStringLiteral("\x0c"));
    QApplication::sendEvent(box, &press);
    EXPECT_EQ(reached.keys, 1);
    ASSERT_TRUE(window().isVisible());
    EXPECT_EQ(window().windowTitle(), "Журнал обмена");
    EXPECT_EQ(main().actions().back()->text(), "Журнал обмена\tCtrl+L");

    const auto readback = meaningsFrom(0);
    EXPECT_TRUE(
        inOrder(readback, {"порт COM1 открыт", "9600 бод 8N1", "очистка обоих буферов",
                           "запрос настроек", "параметр 1", "сумма верна", "ответ настроек"}))
        << dump(readback);

    const std::size_t before = log_.size();
    app_.control<QPushButton>("Button5")->click();
    ASSERT_TRUE(waitUntil([this] { return statusText().startsWith(" Speed="); }, 20000))
        << statusText().toStdString();
    const auto download = meaningsFrom(before);
    std::vector<QString> want{"очистка обоих буферов", "запрос кадра", "параметр 1", "сумма верна",
                              "начало кадра"};
    for (int b = 1; b <= 72; ++b) {
        want.push_back(QStringLiteral("блок %1: сумма верна").arg(b));
        want.push_back("дальше");
    }
    // Block lines go on with the pixel range; compare their start.
    std::vector<QString> trimmed;
    for (const QString& line : download) {
        trimmed.push_back(line.section(QLatin1Char(','), 0, 0));
    }
    EXPECT_TRUE(inOrder(trimmed, want)) << dump(download);
    // Pixels are summarised: no line carries a block's bytes.
    for (const QString& line : log_.size() ? meaningsFrom(0) : std::vector<QString>{}) {
        EXPECT_LT(line.size(), 120);
    }

    window().refresh();
    EXPECT_EQ(window().model().rowCount(), static_cast<int>(log_.size()));
    window().setPaused(true);
    app_.control<QPushButton>("Button1")->click();  // another readback while paused
    ASSERT_TRUE(waitUntil([this] { return outTimer()->isActive(); }));
    pump(300);
    EXPECT_LT(window().model().rowCount(), static_cast<int>(log_.size()));
    window().setPaused(false);
    EXPECT_EQ(window().model().rowCount(), static_cast<int>(log_.size()));
    const QString saved = app_.path("traffic.txt");
    ASSERT_TRUE(window().saveTo(saved));
    EXPECT_TRUE(window().infoText().contains("записано: " + saved));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("# Nocta ")) << text.left(100).toStdString();
    EXPECT_EQ(text.count('\n'), 1 + static_cast<qsizetype>(log_.size()));
    EXPECT_FALSE(window().saveTo(app_.path("missing/traffic.txt")));
    EXPECT_TRUE(window().infoText().contains("не могу записать"));
    window().clearLog();
    EXPECT_EQ(window().model().rowCount(), 0);
}

// Answers the error box, keeping its text and its detail.
TEST_F(TrafficWire, PortClosedBoxSaysWhichDeviceAndWhy) {
    BoxAnswerer answers;
    startLogged(log_);  // no camera: the device does not exist
    ASSERT_TRUE(waitUntil([&] { return !answers.texts.empty(); }));
    EXPECT_EQ(answers.texts[0], "Port closed");
    EXPECT_EQ(answers.details[0].toStdString(),
              (devicePath("COM1") + ": нет такого устройства").toStdString());
    EXPECT_EQ(statusText(), "Port closed");

    // Another program holds the port.
    startCamera();
    QSerialPort other(devicePath("COM1"));
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));
    app_.control<QPushButton>("Button1")->click();  // finds the port closed, arms one attempt
    ASSERT_TRUE(waitUntil([&] { return answers.texts.size() == 2; }));
    EXPECT_EQ(answers.details[1].toStdString(),
              (devicePath("COM1") + ": занят другой программой").toStdString());
    EXPECT_TRUE(log_.line(log_.size() - 1).contains("занят другой программой"))
        << dump(meaningsFrom(0));
}

TEST_F(TrafficWire, PortBoxTooltipTellsWhichDevicesExistNow) {
    startLogged(log_);
    EXPECT_TRUE(portBoxTooltip().contains("COM1 = " + devicePath("COM1") + " (нет)"));
    startCamera();
    EXPECT_TRUE(portBoxTooltip().contains("COM1 = " + devicePath("COM1") + " (есть)"));
    EXPECT_TRUE(portBoxTooltip().contains("Последовательные порты этой машины:"));
}

}  // namespace
}  // namespace nocta::test
