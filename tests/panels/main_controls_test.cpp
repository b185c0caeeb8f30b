// The main window's picture, night-mode, freeze and auto-stop controls driven as an operator
// would: each action leaves one pending pair and writes its label.
#include "link/fake_port_driver.h"
#include "support/app_fixture.h"
#include "support/wait.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace nocta {
namespace {

// Each test builds one of these as a local object, so every case gets its own windows and its own
// fake port. The helpers act on controls found by object name, and the tests then read the pending
// pair, the labels and the port's record.
class MainControls : public test::AppFixture {
public:
    MainControls() {
        // Runs in the constructor body because the link it creates takes its driver from port_, a
        // member that exists only once the base class is built.
        start([this](const PortNameSource&) {
            return std::make_unique<TSerialLink>(port_.driver());
        });
        main().findChild<QTimer*>("Timer2")->stop();  // no port in these tests
        // A child widget reports itself visible only when its window is shown, so the isVisible
        // checks below depend on this.
        main().show();
        // As after a readback: nothing pending, nothing sent.
        main().pending().resetToIdle();
    }
    // The windows, and a link they may hold, go before the port the link records into.
    ~MainControls() { stop(); }

    void click(const char* name) {
        auto* button = control<QAbstractButton>(name);
        // Check boxes and radio buttons react only over their mark and text, which may cover less
        // than the widget. A point near the left edge at half height hits them where the centre
        // could miss.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() / 2));
    }
    // Goes through setValue, which signals only when the value really changes. That is why several
    // cases below move a slider away first and then to the position they test.
    void slide(const char* name, int position) { control<QSlider>(name)->setValue(position); }
    // The operator picks an item of a drop-down list.
    void choose(const char* box, const QString& item) {
        auto* combo = control<QComboBox>(box);
        const int index = combo->findText(item);
        // A missing item fails the test but returns from this helper only; the caller goes on.
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        // Qt emits activated only for a choice made by the user, never for setCurrentIndex, so the
        // signal is sent by hand.
        emit combo->activated(index);
    }
    // Delivers the key straight to the slider, whatever has the focus; type() below takes the
    // longer way through the window.
    void key(const char* name, Qt::Key k) { QTest::keyClick(control<QSlider>(name), k); }
    // A key with modifiers and the text the system gives it (on Linux Alt+C gives "c").
    void keyWith(Qt::Key k, const char* text, Qt::KeyboardModifiers modifiers) {
        QTest::sendKeyEvent(QTest::Click, control<QSlider>("TrackBar6"), k,
                            QString::fromLatin1(text), modifiers);
    }
    QString label(const char* name) { return control<QLabel>(name)->text(); }
    // Keys typed as a real key press arrives: at the window, which hands them to the control
    // that has the focus.
    void type(const char* focus, std::initializer_list<Qt::Key> keys) {
        // A control gets the real keyboard focus only inside the active window, so activation
        // comes before setFocus.
        QApplication::setActiveWindow(&main());
        control<QWidget>(focus)->setFocus();
        for (const Qt::Key k : keys) {
            QTest::keyClick(main().windowHandle(), k);
        }
    }

    test::FakePort port_;
};

// One row of the table: what the operator does and the pair it must leave. A null label means that
// no label is checked, and labelText must be given whenever label is.
struct ControlCase {
    const char* what;
    std::function<void(MainControls&)> act;
    int code;
    int param;
    const char* label = nullptr;
    const char* labelText = nullptr;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as
// ControlCase. It makes a failure show the row's name.
void PrintTo(const ControlCase& c, std::ostream* os) {
    *os << c.what;
}

using M = MainControls;

// Every row starts from a fresh idle window, so rows do not depend on each other. A row expecting
// 255, 0 says that the action pends nothing. Where a row has several actions, the pair checked is
// what stands after the last one.
const ControlCase kCases[] = {
    {"exposure by key",
     [](M& m) {
         for (int i = 0; i < 5; ++i)
             m.key("TrackBar6", Qt::Key_Right);
     },
     192, 5, "Label10", "500 Mkc"},
    {"exposure OFF still sends 1", [](M& m) { m.slide("TrackBar6", 1); }, 192, 1, "Label10", "OFF"},
    {"gain", [](M& m) { m.slide("TrackBar1", 100); }, 178, 100, "Label3", "+9,4dB"},
    {"gain back to automatic",
     [](M& m) {
         // Going to 100 first makes the step to 9 a real change. The pair 178, 100 is then
         // replaced by 178, 0 and the label returns to Авто.
         m.slide("TrackBar1", 100);
         m.slide("TrackBar1", 9);
     },
     178, 0, "Label3", "Авто"},
    {"gain below its range by program",
     [](M& m) {
         m.slide("TrackBar1", 50);
         // Asking for 3 must end just as 9 does in the row above, with parameter 0 and Авто.
         m.slide("TrackBar1", 3);
     },
     178, 0, "Label3", "Авто"},
    {"black level", [](M& m) { m.slide("TrackBar2", 37); }, 180, 37, "Label4", "37"},
    {"gamma 0,7", [](M& m) { m.click("RadioButton8"); }, 138, 1},
    {"gamma 1", [](M& m) { m.click("RadioButton1"); }, 142, 1},
    {"gamma 0,45 again",
     [](M& m) {
         // RadioButton2 is selected at the start and clicking it then pends nothing, as the row
         // after this one checks, so another gamma has to be chosen first.
         m.click("RadioButton1");
         m.click("RadioButton2");
     },
     140, 1},
    {"gamma already selected", [](M& m) { m.click("RadioButton2"); }, 255, 0},
    {"sharpness", [](M& m) { m.slide("TrackBar7", 2); }, 198, 2, "Label11", "+25%"},
    {"video test takes the previous parameter", [](M& m) { m.click("CheckBox21"); }, 244, 0},
    {"contrast off after gain",
     [](M& m) {
         // The gain leaves 178, 100. The contrast click replaces only the code, so the 100 stays
         // and the pair becomes 200, 100.
         m.slide("TrackBar1", 100);
         m.click("CheckBox23");
     },
     200, 100},
    {"BLC on", [](M& m) { m.click("CheckBox24"); }, 128, 1},
    {"interlacing on", [](M& m) { m.click("CheckBox25"); }, 206, 0},
    {"titles ON after gain 100",
     [](M& m) {
         m.slide("TrackBar1", 100);
         m.click("RadioButton3");
     },
     212, 100},
    {"titles OFF", [](M& m) { m.click("RadioButton4"); }, 210, 0},
    {"titles Auto already selected", [](M& m) { m.click("RadioButton5"); }, 255, 0},
    {"fields", [](M& m) { m.slide("TrackBar9", 12); }, 144, 12, "Label13", "x 4096"},
    {"automatic fields with the slider at 10",
     [](M& m) {
         // With automatic on, 128 is added to the parameter and the position is held to 8: 10
         // becomes 8, 128 + 8 = 136, and the label shows 2 to the power 8, x 256.
         m.slide("TrackBar9", 10);
         m.click("CheckBox2");
     },
     144, 136, "Label13", "x 256"},
    {"automatic fields with the slider at 5",
     [](M& m) {
         // 5 is under the limit of 8, so it is kept: 128 + 5 = 133, and the label shows x 32.
         m.slide("TrackBar9", 5);
         m.click("CheckBox2");
     },
     144, 133, "Label13", "x 32"},
    {"automatic fields cleared again",
     [](M& m) {
         m.slide("TrackBar9", 10);
         m.click("CheckBox2");
         // Clearing the box takes the 128 away but does not bring the 10 back: the parameter stays
         // 8 and the label x 256.
         m.click("CheckBox2");
     },
     144, 8, "Label13", "x 256"},
    {"pixels with automatic ticked", [](M& m) { m.slide("TrackBar3", 3); }, 146, 131, "Label1",
     "x 4"},
    {"pixels back to 0",
     [](M& m) {
         m.slide("TrackBar3", 3);
         // Position 0 still carries the automatic mark, so the parameter is 128 and not 0, while
         // the label reads OFF.
         m.slide("TrackBar3", 0);
     },
     146, 128, "Label1", "OFF"},
    {"automatic lines cleared",
     [](M& m) {
         m.slide("TrackBar4", 3);
         // Automatic lines are on at first, so clearing the box drops the 128 and leaves the bare
         // position, 3.
         m.click("CheckBox6");
     },
     148, 3, "Label2", "x 4"},
    {"auto stop cleared",
     [](M& m) {
         m.click("CheckBox4");
         m.click("CheckBox4");
     },
     254, 0},
    {"addressed mode on", [](M& m) { m.click("CheckBox3"); }, 224, 1},
    {"addressed mode on and off within a tick",
     [](M& m) {
         m.click("CheckBox3");
         // There is room for one pending pair only, so 228 replaces the 224 of the first click
         // before anything is sent.
         m.click("CheckBox3");
     },
     228, 1},
    {"find",
     [](M& m) {
         m.click("CheckBox3");
         m.click("Button3");
     },
     238, 1},
    {"new address",
     [](M& m) {
         m.click("CheckBox3");
         // Setting the number is not the command: Button4 is what pends 226, with the 7 taken from
         // this box.
         m.control<QSpinBox>("SpinEdit2")->setValue(7);
         m.click("Button4");
     },
     226, 7},
    {"key P typed in a slider",
     [](M& m) { QTest::keyClicks(m.control<QSlider>("TrackBar6"), "P"); }, 208, 210},
    {"Cyrillic ze on the P key",
     [](M& m) {
         // The key code is that of P but the text is a Cyrillic letter, so a match on Latin text
         // alone would miss it.
         QTest::sendKeyEvent(QTest::Click, m.control<QSlider>("TrackBar6"), Qt::Key_P,
                             QStringLiteral("з"), Qt::NoModifier);
     },
     208, 210},
    // Each of these types P after a key that the focused control took for itself.
    {"P after an arrow moved the slider",
     [](M& m) {
         // The arrow moves the exposure slider, which pends a 192 pair; P must still arrive and
         // replace it.
         m.type("TrackBar6", {Qt::Key_Right, Qt::Key_P});
     },
     208, 210},
    {"P after a digit in the address box",
     [](M& m) {
         m.click("CheckBox3");
         m.type("SpinEdit1", {Qt::Key_5, Qt::Key_P});
     },
     208, 210},
    {"P after Space ticked a check box",
     [](M& m) {
         m.type("CheckBox23", {Qt::Key_Space, Qt::Key_P});
     },
     208, 210},
    {"P after T in the port box",
     [](M& m) {
         m.type("ComboBox1", {Qt::Key_T, Qt::Key_P});
     },
     208, 210},
    {"T after P in the port box",
     [](M& m) {
         // The reverse of the row above: the later key wins, so 158, 1 replaces the pair that P
         // left.
         m.type("ComboBox1", {Qt::Key_P, Qt::Key_T});
     },
     158, 1},
    {"key t", [](M& m) { QTest::keyClicks(m.control<QSlider>("TrackBar6"), "t"); }, 158, 1},
    {"Shift+T types T", [](M& m) { m.keyWith(Qt::Key_T, "T", Qt::ShiftModifier); }, 158, 1},
    // With Alt or Ctrl held a letter is a command, whatever text the system gives it.
    {"Alt+C runs no line test", [](M& m) { m.keyWith(Qt::Key_C, "c", Qt::AltModifier); }, 255, 0,
     "COMLabel", "Opening port"},
    {"Alt+P pends nothing", [](M& m) { m.keyWith(Qt::Key_P, "p", Qt::AltModifier); }, 255, 0},
    {"Alt+T pends nothing", [](M& m) { m.keyWith(Qt::Key_T, "t", Qt::AltModifier); }, 255, 0},
    {"Ctrl+T pends nothing", [](M& m) { m.keyWith(Qt::Key_T, "t", Qt::ControlModifier); }, 255, 0},
    {"Alt+F2 takes the previous parameter",
     [](M& m) { QTest::keyClick(m.control<QSlider>("TrackBar6"), Qt::Key_F2, Qt::AltModifier); },
     121, 0},
    {"freeze", [](M& m) { m.click("Button6"); }, 232, 1},
    {"live",
     [](M& m) {
         m.click("Button6");
         m.click("Button6");
     },
     236, 1},
};

// Carries only the parameter. The window is built in the test body and is gone when the body ends.
class MainControlCases : public ::testing::TestWithParam<ControlCase> {};

// The pair is read straight after the action, without running the event loop in between, so no
// send tick can take it first.
TEST_P(MainControlCases, PendsPairAndWritesLabel) {
    const ControlCase& c = GetParam();
    MainControls m;
    c.act(m);
    EXPECT_EQ(m.main().pending().CmdCode, c.code);
    EXPECT_EQ(m.main().pending().CmdParam, c.param);
    if (c.label) {
        EXPECT_EQ(m.label(c.label), QString::fromUtf8(c.labelText));
    }
}

// Makes one test per row, numbered by its place in the table, so a row put in the middle renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(Operator, MainControlCases, ::testing::ValuesIn(kCases));

// Auto-stop outranks the frozen state in the caption: with it ticked the button reads the same
// frozen or live, and only the pending code tells the two apart.
TEST(MainControlsFreeze, CaptionFollowsFreezeStateAndAutoStop) {
    MainControls m;
    auto* button = m.control<QPushButton>("Button6");
    auto* autoStopPanel = &*m.windows().form4;
    m.click("Button6");
    EXPECT_EQ(button->text(), "Старт кадр");
    m.click("CheckBox4");  // while frozen: the caption changes, the camera stays frozen
    EXPECT_EQ(button->text(), "Стоп кадр авто");
    EXPECT_TRUE(autoStopPanel->isVisible());
    EXPECT_EQ(m.main().pending().CmdCode, 232) << "ticking Авто стоп pends nothing";
    // This click unfreezes, hence 236, although the caption does not change.
    m.click("Button6");
    EXPECT_EQ(button->text(), "Стоп кадр авто");
    EXPECT_EQ(m.main().pending().CmdCode, 236);
    m.click("CheckBox4");
    EXPECT_EQ(button->text(), "Стоп кадр");
    EXPECT_FALSE(autoStopPanel->isVisible());
}

TEST(MainControlsFreeze, AskForTheNextTickAtOnce) {
    MainControls m;
    auto* outTimer = m.main().findChild<QTimer*>("OutTimer");
    m.click("Button6");
    EXPECT_FALSE(outTimer->isActive()) << "a stopped send cycle is not started";
    // Only the interval is shortened: setting it on a stopped timer does not start it.
    EXPECT_EQ(outTimer->interval(), 1);
}

TEST(MainControlsAddress, AddressGroupComesWithAddressedMode) {
    MainControls m;
    auto* group = m.control<QWidget>("GroupBox4");
    m.click("CheckBox3");
    EXPECT_TRUE(group->isVisible());
    // The window grows by 104 to make room for the group, 422 + 104 = 526, and shrinks back when
    // the mode is left.
    EXPECT_EQ(m.main().height(), 526);
    m.control<QSpinBox>("SpinEdit1")->setValue(9);
    EXPECT_EQ(m.main().frameCounter(), 0) << "a new address numbers its frames from the start";
    m.click("CheckBox3");
    EXPECT_FALSE(group->isVisible());
    EXPECT_EQ(m.main().height(), 422);
}

TEST(MainControlsKeys, AltF1AndAltF3ShowTheirPanels) {
    MainControls m;
    auto* slider = m.control<QSlider>("TrackBar6");
    // Ctrl held together with Alt must not keep the panel from opening.
    QTest::keyClick(slider, Qt::Key_F1, Qt::AltModifier | Qt::ControlModifier);
    EXPECT_TRUE(m.windows().form2->isVisible());
    QTest::keyClick(slider, Qt::Key_F3, Qt::AltModifier);
    EXPECT_TRUE(m.windows().form5->isVisible());
    // Closing must leave the panel usable, since the same key has to show it again.
    m.windows().form2->close();
    EXPECT_FALSE(m.windows().form2->isVisible());
    QTest::keyClick(slider, Qt::Key_F1, Qt::AltModifier);
    EXPECT_TRUE(m.windows().form2->isVisible());
    QTest::keyClick(slider, Qt::Key_F1);
    EXPECT_EQ(m.main().pending().CmdCode, 255) << "keys without Alt pend nothing";
}

// While one exchange runs (a download or a line test, pumping its messages), the others are
// refused with a word at the control and never reach the line; the running one keeps its label.
TEST(MainControlsBusy, OtherExchangesWaitWhileOneRuns) {
    struct Case {
        const char* what;
        std::function<void(MainControls&)> act;
    };
    const Case cases[] = {
        {"Считать настройки", [](M& m) { m.click("Button1"); }},
        {"the C key", [](M& m) { m.keyWith(Qt::Key_C, "c", Qt::NoModifier); }},
        {"a speed", [](M& m) { m.choose("ComboBox2", "115200"); }},
        {"a port", [](M& m) { m.choose("ComboBox1", "COM2"); }},
        {"Загрузить кадр", [](M& m) { m.click("Button5"); }},
        {"the bus scan", [](M& m) { m.main().findChild<QAction*>("scanAction")->trigger(); }},
        {"the speed probe", [](M& m) { m.main().findChild<QAction*>("probeAction")->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainControls m;
        ASSERT_TRUE(m.main().session().openPort(QStringLiteral("COM1"), 9600));
        // Drops what opening the port recorded, so that an empty log below means the refused
        // action sent nothing.
        m.port_.clearLog();
        {
            // Marks the session as busy for as long as this object lives. The checks come after
            // the block, so the note must outlast the exchange.
            const LineSession::Running running(m.main().session());
            c.act(m);
        }
        EXPECT_EQ(m.port_.log(), "");
        // choose() has already moved the box to the new item, so these two checks prove that a
        // refused choice is put back.
        EXPECT_EQ(m.control<QComboBox>("ComboBox1")->currentText(), "COM1");
        EXPECT_EQ(m.control<QComboBox>("ComboBox2")->currentText(), "9600");
        EXPECT_EQ(m.main().frameCounter(), 0);
        EXPECT_EQ(m.label("COMLabel"), "Opening port");
        const auto* note = m.control<QLabel>("busyNote");
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(note->text(), "Идёт обмен с камерой");
    }
}

TEST(MainControlsBusy, AnOpenAttemptWaitsForTheRunningExchange) {
    MainControls m;
    ASSERT_TRUE(m.main().session().openPort(QStringLiteral("COM1"), 9600));
    m.port_.clearLog();
    auto* timer2 = m.main().findChild<QTimer*>("Timer2");
    {
        const LineSession::Running running(m.main().session());
        // The constructor stopped this timer. At 1 ms it fires many times during the 50 ms wait,
        // and each attempt must be put off without stopping it.
        timer2->start(1);
        QTest::qWait(50);
        EXPECT_EQ(m.port_.log(), "") << "no readback inside the running exchange";
        EXPECT_TRUE(timer2->isActive()) << "the attempt is made once the exchange is over";
    }
    // With the exchange over, the next tick makes the attempt and stops the timer, and only then
    // may the log hold a write.
    ASSERT_TRUE(test::waitUntil([&] { return !timer2->isActive(); }));
    EXPECT_NE(m.port_.log().find("write:F2"), std::string::npos) << m.port_.log();
}

TEST(MainControlsRs485, BoxSwitchesDirectionControlAndSendsNothing) {
    MainControls m;
    auto* box = m.control<QCheckBox>("CheckBox1");
    // The starting state is read rather than assumed: if the box begins ticked, the mode goes to 0
    // and then back to 1, otherwise the other way round.
    const bool before = box->isChecked();
    m.click("CheckBox1");
    EXPECT_EQ(m.main().session().RS485Mode, before ? 0 : 1);
    m.click("CheckBox1");
    EXPECT_EQ(m.main().session().RS485Mode, before ? 1 : 0);
    EXPECT_EQ(m.main().pending().CmdCode, 255);
    EXPECT_TRUE(m.port_.events.empty());
}

}  // namespace
}  // namespace nocta
