// Start-up and close of the whole program: the five windows, the configuration file.
#include "app/program_windows.h"
#include "config/ini_setup_store.h"
#include "link/fake_port_driver.h"
#include "support/app_fixture.h"
#include "support/wait.h"
#include "traffic/traffic_log.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace nocta {
namespace {

// A file that cannot be opened reads as an empty string, so a missing configuration file fails the
// caller's text checks instead of stopping the test here.
QString readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Replaces the whole file. The ASSERT needs a void function and leaves only this helper, so after
// a failed open the calling test still runs on. The content reaches the disk when `f` is destroyed
// on return.
void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Start-up and close with a fake port behind the link.
class StartupTest : public ::testing::Test {
protected:
    QString iniPath() const { return app_.iniPath(); }
    // With Panels::Now the panels exist when this returns; with AfterMainWindow they come later
    // from the event loop. The link factory keeps `this` and uses port_ whenever it is called, so
    // the fixture must outlive the started program.
    void start(NoctaWindows::Panels panels = NoctaWindows::Panels::Now, TrafficLog* log = nullptr) {
        app_.start(
            [this](const PortNameSource&) { return std::make_unique<TSerialLink>(port_.driver()); },
            log, panels);
    }
    TForm1& main() { return app_.main(); }
    template <typename T>
    T* control(const char* name) {
        return app_.control<T>(name);
    }

    // Closes the main window; `answer` is pressed in the box that asks about an unwritable file.
    bool closeMain(QMessageBox::StandardButton answer = QMessageBox::No) {
        // close() does not return while a message box waits for its answer, so the press has to
        // come from a timer that fires inside the box's own event loop. `answer` must be a button
        // the box has, because button() gives null for others. If no box appears, the timer finds
        // nothing to press and the count stays 0.
        int boxes = 0;
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++boxes;
                box->button(answer)->click();
            }
        });
        answerer.start(10);
        const bool closed = main().close();
        // Overwritten by every call, so a test reads the count for its latest closeMain() only.
        boxesShown_ = boxes;
        return closed;
    }

    // Declared before app_ and so destroyed after it: the link that app_ holds works on this
    // port's driver, and the started program may hold a pointer to log_.
    test::FakePort port_;
    TrafficLog log_;
    test::AppFixture app_;
    int boxesShown_ = 0;
};

// One configuration file and what the main window must show after starting with it.
struct ConfigCase {
    const char* name;
    const char* file;  // nullptr: no file at all
    const char* port;
    const char* speed;
    bool rs485;
};

TEST_F(StartupTest, ConfigurationFileSelectsPortSpeedAndRs485) {
    // The port value must match a list entry exactly, so "com2" and "COM9" both fall back to COM1,
    // while section and key names match in any case. RS485 is on only when its value reads as the
    // number 1: "1abc" gives 1 and is on, "2" and an empty value are off. A missing file turns it
    // on, but a file that merely lacks the key leaves it off.
    const ConfigCase cases[] = {
        {"no file", nullptr, "COM1", "9600", true},
        {"file without keys", "[Setup]\n", "COM1", "9600", false},
        {"other port", "[Setup]\nPort=COM3\nSpeed=57600\nRS485=1\n", "COM3", "57600", true},
        {"lower-case port", "[Setup]\nPort=com2\n", "COM1", "9600", false},
        {"port beyond the list", "[Setup]\nPort=COM9\n", "COM1", "9600", false},
        {"fast speed", "[Setup]\nSpeed=115200\n", "COM1", "115200", false},
        {"unknown speed", "[Setup]\nSpeed=2400\n", "COM1", "9600", false},
        {"RS485 off", "[Setup]\nRS485=0\n", "COM1", "9600", false},
        {"RS485 empty", "[Setup]\nRS485=\n", "COM1", "9600", false},
        {"RS485 leading digits", "[Setup]\nRS485=1abc\n", "COM1", "9600", true},
        {"RS485 other number", "[Setup]\nRS485=2\n", "COM1", "9600", false},
        {"key names in any case", "[setup]\nPORT=COM4\nspeed=230400\nrs485=1\n", "COM4", "230400",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one path, so the file of the row before must go first; otherwise the "no
        // file" case would depend on its place in the table.
        QFile::remove(iniPath());
        if (c.file) {
            writeFile(iniPath(), c.file);
        }
        start();
        EXPECT_EQ(control<QComboBox>("ComboBox1")->currentText(), c.port);
        EXPECT_EQ(control<QComboBox>("ComboBox2")->currentText(), c.speed);
        EXPECT_EQ(control<QCheckBox>("CheckBox1")->isChecked(), c.rs485);
        // The session must agree with the check box, not just the widget with the file.
        EXPECT_EQ(main().session().RS485Mode, c.rs485 ? 1 : 0);
        EXPECT_EQ(main().portName(), c.port);
        EXPECT_EQ(main().portSpeed(), QString(c.speed).toInt());
        // Each row needs a program started afresh, since these checks look at what start-up read.
        app_.stop();
    }
}

TEST_F(StartupTest, WindowsAfterStartUp) {
    start();
    main().show();
    // Members are constructed in declaration order, so their order is the creation order.
    const auto& w = app_.windows();
    // The addresses are compared as void pointers with std::less, which orders pointers to
    // unrelated objects, where a bare < promises nothing. Reordering the members breaks this
    // check.
    const void* order[] = {&w.form1, &*w.form2, &*w.form3, &*w.form4, &*w.form5};
    EXPECT_TRUE(std::is_sorted(std::begin(order), std::end(order), std::less<>()));
    EXPECT_EQ(main().windowTitle(), "  Nocta v1.05");
    EXPECT_EQ(app_.windows().form2->windowTitle(), "  Nocta_");
    EXPECT_EQ(app_.windows().form3->windowTitle(), "  Nocta.BMP");
    EXPECT_EQ(app_.windows().form4->windowTitle(), "  Nocta Авто стоп");
    EXPECT_EQ(app_.windows().form5->windowTitle(), "  Nocta Лазер");
    EXPECT_FALSE(app_.windows().form2->isVisible());
    EXPECT_FALSE(app_.windows().form3->isVisible());
    EXPECT_FALSE(app_.windows().form4->isVisible());
    EXPECT_FALSE(app_.windows().form5->isVisible());
    EXPECT_FALSE(control<QWidget>("GroupBox4")->isVisible());

    // Only the sharpness set at start-up is pending, and nothing has been sent.
    const PendingCommand& p = main().pending();
    EXPECT_EQ(p.CmdCode, 198);
    EXPECT_EQ(p.CmdParam, 6);
    EXPECT_EQ(p.SentCode, 255);
    EXPECT_EQ(p.SentParam, 0);
    // The slider stands at the same 6 that waits in CmdParam, and its label shows that position as
    // +75%.
    EXPECT_EQ(control<QSlider>("TrackBar7")->value(), 6);
    EXPECT_EQ(control<QLabel>("Label11")->text(), "+75%");
    EXPECT_EQ(control<QLabel>("COMLabel")->text(), "Opening port");
    EXPECT_EQ(control<QPushButton>("Button6")->text(), "Стоп кадр");
    EXPECT_EQ(control<QCheckBox>("CheckBox1")->text(), "");
    EXPECT_TRUE(main().findChild<QTimer*>("Timer2")->isActive());
    EXPECT_FALSE(main().findChild<QTimer*>("OutTimer")->isActive());
    EXPECT_EQ(main().session().link(), nullptr) << "the link comes with the first open attempt";
}

// As the program starts: the main window alone, shown, and the panels from the event loop,
// in order and hidden, before the port-open timer's first tick.
TEST_F(StartupTest, PanelsFollowTheMainWindowBeforeThePortOpens) {
    start(NoctaWindows::Panels::AfterMainWindow, &log_);
    const auto& w = app_.windows();
    // Nothing but the main window may exist yet, so code that runs this early must not dereference
    // a panel.
    EXPECT_FALSE(w.form2 || w.form3 || w.form4 || w.form5 || w.trafficLog);
    main().show();
    // Only the traffic log is waited for, yet the four forms are dereferenced right after, so it
    // has to be the last panel made.
    ASSERT_TRUE(test::waitUntil([&] { return w.trafficLog != nullptr; }));
    EXPECT_EQ(main().session().link(), nullptr) << "made before the first open attempt";
    EXPECT_TRUE(main().findChild<QTimer*>("Timer2")->isActive());
    const void* order[] = {&w.form1, &*w.form2, &*w.form3, &*w.form4, &*w.form5};
    EXPECT_TRUE(std::is_sorted(std::begin(order), std::end(order), std::less<>()));
    // The list's type is spelled out because the panels have different classes, from which no
    // common element type could be deduced.
    for (const QWidget* panel : std::initializer_list<const QWidget*>{
             &*w.form2, &*w.form3, &*w.form4, &*w.form5, w.trafficLog.get()}) {
        EXPECT_FALSE(panel->isVisible()) << panel->windowTitle().toStdString();
    }
    EXPECT_EQ(w.form2->windowTitle(), "  Nocta_");
    // The main window's keys and menu reach the panels made after it.
    auto* slider = control<QSlider>("TrackBar6");
    // The keys go to a slider in the main window, not to a panel, so each panel can open only if
    // the main window passes the shortcut on.
    QTest::keyClick(slider, Qt::Key_F1, Qt::AltModifier);
    EXPECT_TRUE(w.form2->isVisible());
    QTest::keyClick(slider, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(w.trafficLog->isVisible());
}

// Closed before the event loop ran: the panels are never made, and nothing is left to run.
TEST_F(StartupTest, ClosedBeforeThePanelsCame) {
    start(NoctaWindows::Panels::AfterMainWindow);
    // No event loop runs in this test between start and stop, so the work that would make the
    // panels is still waiting when the windows go.
    app_.stop();
    // There is no expectation to fail here: a leftover call would run now, against windows already
    // destroyed. The second round picks up whatever the first one posted.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST_F(StartupTest, CloseWritesTheFileAndKeepsTheRest) {
    // The comment and the [Ports] section are nothing this test changes, so they show whether
    // saving edits the file or rewrites it from the known keys.
    writeFile(iniPath(),
              "; where the cameras are\n[Ports]\nCOM3=/dev/ttyUSB0\n\n[Setup]\nPort=COM3\n"
              "Speed=115200\nRS485=0\n");
    start();
    // The list counts from 0, so index 4 is the fifth port and must be saved as COM5.
    control<QComboBox>("ComboBox1")->setCurrentIndex(4);
    control<QCheckBox>("CheckBox1")->setChecked(true);
    app_.windows().form4->show();
    // The spy has to be connected before the close, as it records only signals emitted after it is
    // made.
    QSignalSpy programEnds(&main(), &TForm1::closed);
    ASSERT_TRUE(closeMain());
    EXPECT_EQ(programEnds.count(), 1) << "the program ends although a panel is open";
    const QString saved = readFile(iniPath());
    EXPECT_TRUE(saved.contains("Port=COM5")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("Speed=9600")) << "the next start talks at 9600 again";
    EXPECT_TRUE(saved.contains("RS485=1"));
    EXPECT_TRUE(saved.contains("COM3=/dev/ttyUSB0"));
    EXPECT_TRUE(saved.contains("; where the cameras are"));
}

TEST_F(StartupTest, CloseWithoutFileCreatesIt) {
    // With no file the defaults are in force, and closing must write them all out, RS485=1
    // included.
    start();
    ASSERT_TRUE(closeMain());
    const QString saved = readFile(iniPath());
    EXPECT_TRUE(saved.contains("[Setup]"));
    EXPECT_TRUE(saved.contains("Port=COM1"));
    EXPECT_TRUE(saved.contains("Speed=9600"));
    EXPECT_TRUE(saved.contains("RS485=1"));
}

TEST_F(StartupTest, UnreadableFileIsToldOnceAndNeverWrittenOver) {
    struct Case {
        const char* name;
        // `make` puts something unreadable at the path; `unchanged` tells after the close whether
        // it is still there untouched.
        std::function<bool(const QString&)> make;
        std::function<bool(const QString&)> unchanged;
    };
    const Case cases[] = {
        {"directory", [](const QString& p) { return QDir().mkdir(p); },
         [](const QString& p) { return QFileInfo(p).isDir(); }},
        // Opens as a regular file, and every read of it fails; permission bits would not stop
        // root from reading.
        {"unreadable file",
         [](const QString& p) { return QFile::link(QStringLiteral("/proc/self/mem"), p); },
         [](const QString& p) { return QFileInfo(p).symLinkTarget() == "/proc/self/mem"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first row leaves a directory behind and the second a link, so both removals are
        // tried and the one that does not apply simply fails. Removing the link does not touch its
        // target.
        QFile::remove(iniPath());
        QDir().rmdir(iniPath());
        ASSERT_TRUE(c.make(iniPath()));
        QString startUpBox;
        {
            // The start-up box blocks start(), so it too is answered from a timer. The inner scope
            // ends that timer before closeMain() starts its own; left running, it could accept the
            // closing box first and spoil the count.
            QTimer answerer;
            QObject::connect(&answerer, &QTimer::timeout, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    startUpBox += box->text();
                    box->accept();
                }
            });
            answerer.start(10);
            start();
        }
        EXPECT_TRUE(startUpBox.startsWith("Не могу прочитать файл настроек"))
            << startUpBox.toStdString();
        // An unreadable file gives the same settings as no file at all, RS485 on included, not
        // those of an empty file.
        EXPECT_EQ(control<QComboBox>("ComboBox1")->currentText(), "COM1") << "the defaults";
        EXPECT_EQ(control<QComboBox>("ComboBox2")->currentText(), "9600");
        EXPECT_TRUE(control<QCheckBox>("CheckBox1")->isChecked());

        QSignalSpy programEnds(&main(), &TForm1::closed);
        // A refused close must leave the program running: close() returns false and `closed` is
        // not emitted.
        EXPECT_FALSE(closeMain(QMessageBox::No)) << "No keeps the window open";
        EXPECT_EQ(programEnds.count(), 0);
        EXPECT_EQ(boxesShown_, 1);

        // Let the first open attempt create the link, so that closing is seen to destroy it.
        ASSERT_TRUE(test::waitUntil([this] { return main().session().link() != nullptr; }));
        EXPECT_TRUE(closeMain(QMessageBox::Yes)) << "Yes closes without saving";
        EXPECT_EQ(boxesShown_, 1);
        EXPECT_EQ(main().session().link(), nullptr);
        EXPECT_TRUE(c.unchanged(iniPath()));
        app_.stop();
    }
}

// A slash or a backslash at the end counts as a separator and is kept, so the root "/" is not
// doubled; otherwise "/" is added, as "/ab" becomes "/ab/".
TEST(AppDir, SeparatorAppendedUnlessPresent) {
    EXPECT_EQ(appDirFrom("C:/"), "C:/");
    EXPECT_EQ(appDirFrom("C:\\"), "C:\\");
    EXPECT_EQ(appDirFrom("/"), "/");
    EXPECT_EQ(appDirFrom("/ab"), "/ab/");
    EXPECT_EQ(appDirFrom("/home/op/cam"), "/home/op/cam/");
}

// Reading stops at the first character that is not a digit: "1abc" gives 1, while "abc1" and an
// empty text give 0. The RS485 rows of the configuration test rest on this.
TEST(ProfileInt, LeadingDigitsCount) {
    EXPECT_EQ(profileInt(""), 0);
    EXPECT_EQ(profileInt("1"), 1);
    EXPECT_EQ(profileInt("1abc"), 1);
    EXPECT_EQ(profileInt("abc1"), 0);
    EXPECT_EQ(profileInt("12"), 12);
}

}  // namespace
}  // namespace nocta
