// The engineering and laser panels driven as an operator would: each action leaves one pending
// pair (and the laser panel its times), plus the main window's context menu that opens them.
#include "link/fake_port_driver.h"
#include "panels/engineering_panel.h"
#include "panels/laser_panel.h"
#include "protocol/command_codes.h"
#include "support/app_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace nocta {
namespace {

// Also used with QAbstractButton, so that one lookup serves push buttons and check boxes. A wrong
// name is reported and null comes back, which the helpers below then dereference.
template <typename Control>
Control* control(QWidget& form, const char* name) {
    auto* found = form.findChild<Control*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Works for any case type with a what field. Replacing all but letters and digits gives GoogleTest
// a legal name: "1 to 1 pends on every press" becomes 1_to_1_pends_on_every_press.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = info.param.what;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

// A panel of type Form on its own pending pair, shown; the pair starts as after a readback.
template <typename Form>
struct PanelUnderTest {
    PanelUnderTest() { form.show(); }

    // A click made by the program: it toggles a check box and runs the handlers as a mouse would,
    // but does nothing on a disabled button.
    void click(const char* button) { control<QAbstractButton>(form, button)->click(); }
    // setValue works on a disabled slider too, which the zoom cases rely on. It clamps to the
    // slider's range and signals only when the value really changes.
    void slide(const char* slider, int position) {
        control<QSlider>(form, slider)->setValue(position);
    }
    QSlider* slider(const char* name) { return control<QSlider>(form, name); }
    QString label(const char* name) { return control<QLabel>(form, name)->text(); }

    PendingCommand pending;
    Form form{pending};
};

using Engineering = PanelUnderTest<TForm2>;
using Laser = PanelUnderTest<TForm5>;

// --- Engineering panel: register boxes ------------------------------------------------------

struct RegisterCase {
    const char* what;
    std::vector<const char*> clicks;  // boxes clicked in this order
    std::uint8_t code;
    std::uint8_t param;
};

void PrintTo(const RegisterCase& c, std::ostream* os) {
    *os << c.what;
}

// The first box of a low group is bit 7 and the eighth is bit 0: CheckBox1 and CheckBox8 give 0x80
// + 0x01 = 0x81, and CheckBox9, 13 and 16 give 0x80 + 0x08 + 0x01 = 0x89. The six high bits of
// both registers share one byte: CheckBox21 is 0x04 and CheckBox24 is 0x40, together 0x44, and all
// six make 0x77.
const RegisterCase kRegisterCases[] = {
    {"every low box of R000",
     {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5", "CheckBox6", "CheckBox7",
      "CheckBox8"},
     cmd::cmdRegR000,
     255},
    {"R000 Bit7 and Bit0", {"CheckBox1", "CheckBox8"}, cmd::cmdRegR000, 0x81},
    {"R000 box ticked and cleared again", {"CheckBox3", "CheckBox3"}, cmd::cmdRegR000, 0},
    {"R000 Bit5 alone", {"CheckBox3"}, cmd::cmdRegR000, 0x20},
    {"R011 Bit3 alone", {"CheckBox13"}, cmd::cmdRegR011, 0x08},
    {"R011 low bits", {"CheckBox9", "CheckBox13", "CheckBox16"}, cmd::cmdRegR011, 0x89},
    {"R011 Bit10 alone", {"CheckBox24"}, cmd::cmdRegHighBits, 0x40},
    {"both Bit10", {"CheckBox21", "CheckBox24"}, cmd::cmdRegHighBits, 0x44},
    {"all six high bits",
     {"CheckBox19", "CheckBox20", "CheckBox21", "CheckBox22", "CheckBox23", "CheckBox24"},
     cmd::cmdRegHighBits,
     0x77},
    {"a low R011 box after high boxes sends only R011",
     {"CheckBox24", "CheckBox19", "CheckBox16"},
     cmd::cmdRegR011,
     0x01},
    {"a high box carries the high bits of both registers",
     {"CheckBox22", "CheckBox9", "CheckBox20"},
     cmd::cmdRegHighBits,
     0x12},
    {"R000 after R011 carries no R011 bit", {"CheckBox9", "CheckBox2"}, cmd::cmdRegR000, 0x40},
};

class EngineeringRegisters : public ::testing::TestWithParam<RegisterCase> {};

// Each click sends one byte made from the boxes of its group as they then stand, so a ticked box
// keeps counting in later clicks, and only the last click's pair is left. With CheckBox22, 9 and
// 20 the last click sends 0x12 for the two high boxes; CheckBox9 is in the low group and takes no
// part.
TEST_P(EngineeringRegisters, ClickSendsTheWholeGroup) {
    const RegisterCase& c = GetParam();
    Engineering p;
    for (const char* box : c.clicks) {
        p.click(box);
    }
    EXPECT_EQ(p.pending.CmdCode, c.code);
    EXPECT_EQ(p.pending.CmdParam, c.param);
}

INSTANTIATE_TEST_SUITE_P(Boxes, EngineeringRegisters, ::testing::ValuesIn(kRegisterCases),
                         caseName<RegisterCase>);

// --- Engineering panel: the x4 button ---------------------------------------------------------

struct ZoomCase {
    const char* what;
    bool zoomedX4;   // x4 pressed before; otherwise 1:1 pressed before (sliders disabled)
    int horizontal;  // TrackBar4 before the press
    int vertical;    // TrackBar5 before the press
    std::uint8_t code;
    std::uint8_t param;
};

void PrintTo(const ZoomCase& c, std::ostream* os) {
    *os << c.what;
}

// The pair left pending by one press, from a pair (7, 9) pending before it.
const ZoomCase kZoomCases[] = {
    {"vertical off centre after 1 to 1", false, 0, 2, cmd::cmdVerticalPos, 54},
    {"vertical off centre at x4", true, 0, 2, cmd::cmdVerticalPos, 54},
    {"only horizontal off centre after 1 to 1", false, 10, 54, cmd::cmdVerticalPos, 77},
    {"only horizontal off centre at x4", true, 10, 54, cmd::cmdHorizontalPos, 77},
    {"centred after 1 to 1 keeps the parameter", false, 77, 54, cmd::cmdVerticalPos, 9},
    {"centred at x4 leaves the pair", true, 77, 54, 7, 9},
};

class EngineeringZoomX4 : public ::testing::TestWithParam<ZoomCase> {};

// A press moves the sliders to 77 and 54, and one that really moves pends its position, the
// horizontal before the vertical. Unless x4 was already on, the code then becomes cmdVerticalPos
// and the parameter is left alone. From 1:1 with horizontal 10 and vertical 54, the first slider
// pends 77, the second does not move, and the result is (cmdVerticalPos, 77). At x4 the code is
// not replaced, so cmdHorizontalPos stays.
TEST_P(EngineeringZoomX4, CentresThenSetsTheZoomCode) {
    const ZoomCase& c = GetParam();
    Engineering p;
    p.click(c.zoomedX4 ? "Button3" : "Button1");
    p.slide("TrackBar4", c.horizontal);
    p.slide("TrackBar5", c.vertical);
    // Comes after the set-up, whose own clicks and slides pend pairs too. 7 and 9 are marks:
    // whichever is still there afterwards was not written by the press.
    p.pending.set(7, 9);

    p.click("Button3");

    EXPECT_EQ(p.pending.CmdCode, c.code);
    EXPECT_EQ(p.pending.CmdParam, c.param);
    EXPECT_EQ(p.slider("TrackBar4")->value(), 77);
    EXPECT_EQ(p.slider("TrackBar5")->value(), 54);
    EXPECT_TRUE(p.slider("TrackBar4")->isEnabled());
    EXPECT_TRUE(p.slider("TrackBar5")->isEnabled());
    EXPECT_EQ(p.form.zoomMode(), 4);
}

INSTANTIATE_TEST_SUITE_P(Zoom, EngineeringZoomX4, ::testing::ValuesIn(kZoomCases),
                         caseName<ZoomCase>);

// --- Engineering panel: the other controls ----------------------------------------------------

struct EngineeringCase {
    const char* what;
    std::function<void(Engineering&)> act;
    std::uint8_t code;
    std::uint8_t param;
};

void PrintTo(const EngineeringCase& c, std::ostream* os) {
    *os << c.what;
}

// Some rows rest on start values. Sample gain starts at its minimum 1, so 0 is clamped to no
// change and nothing is pended. Automatic interlacing starts ticked, so its first click sends the
// off command. The vertical slider does not start at its centre, so x4 straight after start-up
// moves it and leaves 54.
const EngineeringCase kEngineeringCases[] = {
    {"sample gain End key",
     [](Engineering& p) { QTest::keyClick(p.slider("TrackBar3"), Qt::Key_End); },
     cmd::cmdSampleGain, 63},
    {"sample gain below its range stays at 1 and pends nothing",
     [](Engineering& p) { p.slide("TrackBar3", 0); }, cmd::cmdIdle, 0},
    {"horizontal position", [](Engineering& p) { p.slide("TrackBar4", 155); },
     cmd::cmdHorizontalPos, 155},
    {"vertical position", [](Engineering& p) { p.slide("TrackBar5", 125); }, cmd::cmdVerticalPos,
     125},
    {"x4 straight after start-up", [](Engineering& p) { p.click("Button3"); }, cmd::cmdVerticalPos,
     54},
    {"1 to 1 pends on every press",
     [](Engineering& p) {
         p.click("Button1");
         // Marks the pair after the first press, so only a second write can bring back (cmdZoom1,
         // 1).
         p.pending.set(7, 9);
         p.click("Button1");
     },
     cmd::cmdZoom1, 1},
    {"x2 keeps the parameter", [](Engineering& p) { p.click("Button2"); }, cmd::cmdZoom2, 0},
    {"x2 again does nothing",
     [](Engineering& p) {
         p.click("Button2");
         // The same mark, but here it has to survive: x2 writes nothing when x2 is already on.
         p.pending.set(7, 9);
         p.click("Button2");
     },
     7, 9},
    {"x2 after x4",
     [](Engineering& p) {
         p.click("Button3");
         p.click("Button2");
     },
     cmd::cmdZoom2, 54},
    {"demo on after a slider takes its parameter",
     [](Engineering& p) {
         // The slider pends (cmdSampleGain, 20); the box then replaces the code and leaves the 20.
         p.slide("TrackBar3", 20);
         p.click("CheckBox18");
     },
     cmd::cmdGamma045, 20},
    {"demo on and off",
     [](Engineering& p) {
         p.click("CheckBox18");
         p.click("CheckBox18");
     },
     cmd::cmdDemoOff, 0},
    {"sync on", [](Engineering& p) { p.click("CheckBox17"); }, cmd::cmdSyncOn, 1},
    {"sync on and off",
     [](Engineering& p) {
         p.click("CheckBox17");
         p.click("CheckBox17");
     },
     cmd::cmdSyncOff, 1},
    {"automatic interlacing first click clears it", [](Engineering& p) { p.click("CheckBox25"); },
     cmd::cmdAutoInterlaceOff, 1},
    {"automatic interlacing ticked again",
     [](Engineering& p) {
         p.click("CheckBox25");
         p.click("CheckBox25");
     },
     cmd::cmdAutoInterlaceOn, 1},
    {"arrow buttons send nothing",
     [](Engineering& p) {
         for (const char* arrow : {"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4"}) {
             p.click(arrow);
         }
     },
     cmd::cmdIdle, 0},
};

class EngineeringControls : public ::testing::TestWithParam<EngineeringCase> {};

TEST_P(EngineeringControls, PendPair) {
    const EngineeringCase& c = GetParam();
    Engineering p;
    c.act(p);
    EXPECT_EQ(p.pending.CmdCode, c.code);
    EXPECT_EQ(p.pending.CmdParam, c.param);
    EXPECT_EQ(p.pending.SentCode, cmd::cmdIdle) << "panels only pend";
}

INSTANTIATE_TEST_SUITE_P(Operator, EngineeringControls, ::testing::ValuesIn(kEngineeringCases),
                         caseName<EngineeringCase>);

TEST(EngineeringZoom, OneToOneDisablesThePositionAndX2EnablesIt) {
    Engineering p;
    ASSERT_TRUE(p.slider("TrackBar4")->isEnabled()) << "enabled at start although 1:1";
    p.click("Button1");
    // The mode for 1:1 is 0, not 1, while x2 and x4 give 2 and 4.
    EXPECT_EQ(p.form.zoomMode(), 0);
    EXPECT_FALSE(p.slider("TrackBar4")->isEnabled());
    EXPECT_FALSE(p.slider("TrackBar5")->isEnabled());
    p.click("Button2");
    EXPECT_EQ(p.form.zoomMode(), 2);
    EXPECT_TRUE(p.slider("TrackBar4")->isEnabled());
    EXPECT_TRUE(p.slider("TrackBar5")->isEnabled());
}

TEST(EngineeringPanel, ArrowsArePicturesOnly) {
    Engineering p;
    for (const char* arrow : {"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4"}) {
        const auto* button = control<QPushButton>(p.form, arrow);
        // QIcon is null when it holds no picture; as the button has no text either, it would then
        // be blank.
        EXPECT_FALSE(button->icon().isNull()) << arrow;
        EXPECT_TRUE(button->text().isEmpty()) << arrow;
        EXPECT_FALSE(button->accessibleName().isEmpty()) << arrow << " needs a name to be read";
    }
}

// --- Laser panel --------------------------------------------------------------------------

struct LaserCase {
    const char* what;
    std::function<void(Laser&)> act;
    std::uint8_t code;
    std::uint8_t param;
    std::vector<std::pair<const char*, const char*>> labels;  // label name, text
};

void PrintTo(const LaserCase& c, std::ostream* os) {
    *os << c.what;
}

// The captions say 35 ns a step, but the expected times fit 35.24 ns with the fraction cut off:
// 256 steps are 9021.44 ns, shown as 9021. The delay is coarse * 255 * 255 + medium * 255 + fine
// steps. Fine starts at 1 and counts in the total, so medium 1 is 255 + 1 = 256 steps, again 9021
// ns, and coarse 1 is 65025 + 1 = 65026 steps, 2291516 ns.
const LaserCase kLaserCases[] = {
    {"pulse 0",
     [](Laser& p) { p.slide("TrackBar1", 0); },
     cmd::cmdLaserPulseWidth,
     0,
     {{"Label1", "1*35нс=35нс"}}},
    {"pulse back to 255",
     [](Laser& p) {
         // The pulse slider starts at 255, and setting it there at once would signal nothing, so
         // it is moved away first.
         p.slide("TrackBar1", 3);
         p.slide("TrackBar1", 255);
     },
     cmd::cmdLaserPulseWidth,
     255,
     {{"Label1", "256*35нс=9021нс"}}},
    {"medium 1",
     [](Laser& p) { p.slide("TrackBar3", 1); },
     cmd::cmdLaserDelayMedium,
     1,
     {{"Label3", "1 *255*35нс"}, {"Label5", "Задержка = 0мс 9мкс 21нс"}}},
    {"coarse 1",
     [](Laser& p) { p.slide("TrackBar2", 1); },
     cmd::cmdLaserDelayCoarse,
     1,
     {{"Label2", "1 *255*255*35нс"}, {"Label5", "Задержка = 2мс 291мкс 516нс"}}},
    {"medium 255 is one coarse step",
     [](Laser& p) { p.slide("TrackBar3", 255); },
     cmd::cmdLaserDelayMedium,
     255,
     {{"Label3", "255 *255*35нс"}, {"Label5", "Задержка = 2мс 291мкс 516нс"}}},
    {"fine 255",
     [](Laser& p) { p.slide("TrackBar4", 255); },
     cmd::cmdLaserDelayFine,
     255,
     {{"Label4", "255 *35нс"}, {"Label5", "Задержка = 0мс 8мкс 986нс"}}},
    {"all delays at their maxima",
     [](Laser& p) {
         // End goes to each slider's maximum, 8, 255 and 255: 520200 + 65025 + 255 = 585480 steps,
         // or 20632315 ns. Fine is moved last, so its pair is the one left.
         QTest::keyClick(p.slider("TrackBar2"), Qt::Key_End);
         QTest::keyClick(p.slider("TrackBar3"), Qt::Key_End);
         QTest::keyClick(p.slider("TrackBar4"), Qt::Key_End);
     },
     cmd::cmdLaserDelayFine,
     255,
     {{"Label2", "8 *255*255*35нс"},
      {"Label3", "255 *255*35нс"},
      {"Label4", "255 *35нс"},
      {"Label5", "Задержка = 20мс 632мкс 315нс"}}},
    {"fine cannot reach 0",
     [](Laser& p) {
         // Fine starts at its minimum 1, so it is moved to 5 first; 0 is then clamped to 1, which
         // is a change and signals.
         p.slide("TrackBar4", 5);
         p.slide("TrackBar4", 0);
     },
     cmd::cmdLaserDelayFine,
     1,
     {{"Label4", "1 *35нс"}, {"Label5", "Задержка = 0мс 0мкс 35нс"}}},
    {"two stages: only the second pends, both count",
     [](Laser& p) {
         // The total is 2 * 65025 + 3 * 255 + 1 = 130816 steps, 4609955 ns: coarse still counts
         // although its command has been replaced by medium's.
         p.slide("TrackBar2", 2);
         p.slide("TrackBar3", 3);
     },
     cmd::cmdLaserDelayMedium,
     3,
     {{"Label2", "2 *255*255*35нс"}, {"Label5", "Задержка = 4мс 609мкс 955нс"}}},
};

class LaserControls : public ::testing::TestWithParam<LaserCase> {};

TEST_P(LaserControls, PendPairAndShowTimes) {
    const LaserCase& c = GetParam();
    Laser p;
    c.act(p);
    EXPECT_EQ(p.pending.CmdCode, c.code);
    EXPECT_EQ(p.pending.CmdParam, c.param);
    for (const auto& [name, text] : c.labels) {
        EXPECT_EQ(p.label(name), QString::fromUtf8(text)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Operator, LaserControls, ::testing::ValuesIn(kLaserCases),
                         caseName<LaserCase>);

TEST(LaserPanel, StartsWithTheTimesOfItsStartPositionsAndPendsNothing) {
    // No slider is touched, so these texts come from the form's own set-up. Pulse stands at 255
    // and counts one more, 256; coarse and medium stand at 0 and fine at 1, which makes the delay
    // a single step.
    Laser p;
    EXPECT_EQ(p.pending.CmdCode, cmd::cmdIdle);
    EXPECT_EQ(p.pending.CmdParam, 0);
    // The pulse label states what position 255 sets, as the slider's own handler does.
    EXPECT_EQ(p.label("Label1"), QStringLiteral("256*35нс=9021нс"));
    EXPECT_EQ(p.label("Label2"), QStringLiteral("0 *255*255*35нс"));
    EXPECT_EQ(p.label("Label3"), QStringLiteral("0 *255*35нс"));
    EXPECT_EQ(p.label("Label4"), QStringLiteral("1 *35нс"));
    EXPECT_EQ(p.label("Label5"), QStringLiteral("Задержка = 0мс 0мкс 35нс"));
}

// --- Both panels while hidden -----------------------------------------------------------------

TEST(HiddenPanels, KeepTheirStates) {
    Engineering e;
    e.click("CheckBox24");
    e.click("Button1");
    e.slide("TrackBar3", 40);
    Laser l;
    l.slide("TrackBar2", 3);
    l.slide("TrackBar4", 10);
    e.form.close();
    l.form.close();
    e.form.show();
    l.form.show();

    EXPECT_TRUE(control<QCheckBox>(e.form, "CheckBox24")->isChecked());
    EXPECT_FALSE(e.slider("TrackBar4")->isEnabled());
    EXPECT_EQ(e.slider("TrackBar3")->value(), 40);
    EXPECT_EQ(e.form.zoomMode(), 0);
    EXPECT_EQ(l.slider("TrackBar2")->value(), 3);
    EXPECT_EQ(l.label("Label4"), QStringLiteral("10 *35нс"));
    // The delay total is kept too: one more step adds to it instead of starting over.
    l.slide("TrackBar3", 1);
    // Coarse 3, medium 1 and fine 10 make 195075 + 255 + 10 = 195340 steps, which is 6883781 ns.
    EXPECT_EQ(l.label("Label5"), QStringLiteral("Задержка = 6мс 883мкс 781нс"));
}

// --- The main window's context menu -------------------------------------------------------

class MainWindowMenu : public ::testing::Test, public test::AppFixture {
protected:
    // start() is given a factory that builds the serial link on the fake port and ignores the name
    // source it is passed. port_ is declared further down, but members are built before this body
    // runs, so the lambda may use it.
    MainWindowMenu() {
        start([this](const PortNameSource&) {
            return std::make_unique<TSerialLink>(port_.driver());
        });
        main().findChild<QTimer*>("Timer2")->stop();  // no port in these tests
        main().show();
        // Clears whatever start-up may have left pending, as the tests compare against an idle
        // pair.
        main().pending().resetToIdle();
    }

    // Matches the whole text, with the tab and the key name after it. A missing entry is reported
    // and gives null, so trigger() on the result would crash.
    QAction* action(const QString& text) {
        for (QAction* a : main().actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        ADD_FAILURE() << "no menu entry " << text.toStdString();
        return nullptr;
    }

    test::FakePort port_;
};

TEST_F(MainWindowMenu, OffersTheThreeAltKeysTheFrameSeriesTheProfilesAndTheLanguage) {
    EXPECT_EQ(main().contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList texts;
    for (const QAction* a : main().actions()) {
        // A separator is told by its flag and not by its text, so a mark keeps its place in the
        // list.
        texts << (a->isSeparator() ? QStringLiteral("---") : a->text());
    }
    // The extra parentheses around the list keep the macro from splitting it at its commas.
    EXPECT_EQ(
        texts,
        (QStringList{QStringLiteral("Инженерная панель\tAlt+F1"), QStringLiteral("Лазер\tAlt+F3"),
                     QStringLiteral("Команда 121\tAlt+F2"), QStringLiteral("Серия кадров…"),
                     QStringLiteral("---"), QStringLiteral("Сохранить профиль…"),
                     QStringLiteral("Применить профиль…"), QStringLiteral("Язык / Language")}));
}

TEST_F(MainWindowMenu, EntriesDoWhatTheirKeysDo) {
    auto& w = windows();
    action(QStringLiteral("Инженерная панель\tAlt+F1"))->trigger();
    EXPECT_TRUE(w.form2->isVisible());
    // Checked before the second entry is used, to show that the first opens its own panel and not
    // both.
    EXPECT_FALSE(w.form5->isVisible());
    action(QStringLiteral("Лазер\tAlt+F3"))->trigger();
    EXPECT_TRUE(w.form5->isVisible());

    // Closed by its close box, the panel comes back from the menu as from the key.
    w.form2->close();
    action(QStringLiteral("Инженерная панель\tAlt+F1"))->trigger();
    EXPECT_TRUE(w.form2->isVisible());
    EXPECT_EQ(main().pending().CmdCode, cmd::cmdIdle) << "showing a panel pends nothing";

    // Starts from a known pair, so the 5 found afterwards shows that the entry replaces the code
    // and leaves the parameter.
    main().pending().set(cmd::cmdExposure, 5);
    action(QStringLiteral("Команда 121\tAlt+F2"))->trigger();
    EXPECT_EQ(main().pending().CmdCode, cmd::cmdAltF2);
    EXPECT_EQ(main().pending().CmdParam, 5) << "the parameter left pending, as with the key";
}

// Keys that reach the window itself (no control focused) one after another: each is a key of
// its own, although the toolkit may build consecutive key events at one address.
TEST_F(MainWindowMenu, KeysOnTheWindowItselfAreEachHandled) {
    QTest::keyClick(&main(), Qt::Key_F1, Qt::AltModifier);
    EXPECT_TRUE(windows().form2->isVisible());
    QTest::keyClick(&main(), Qt::Key_F3, Qt::AltModifier);
    EXPECT_TRUE(windows().form5->isVisible());
    // Two plain keys in one go. If the second were taken for a repeat of the first, the code left
    // pending would not be that of T.
    QTest::keyClicks(&main(), QStringLiteral("pt"));
    EXPECT_EQ(main().pending().CmdCode, cmd::cmdKeyT);
    EXPECT_EQ(main().pending().CmdParam, 1);
}

}  // namespace
}  // namespace nocta
