// The secondary windows: the auto-stop panel driven as an operator would, and what every panel
// must hold from its creation on (nothing pended, its caption, hide-on-close, the viewer's image).
#include "panels/auto_stop_panel.h"
#include "panels/engineering_panel.h"
#include "panels/frame_viewer.h"
#include "panels/laser_panel.h"
#include "protocol/command_codes.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace nocta {
namespace {

// Finds a child at any depth by its object name. The check is EXPECT because ASSERT works only in
// functions that return void. A wrong name therefore gives null after the failure is noted, and a
// caller that uses the result directly will crash.
template <typename Control>
Control* control(QWidget& form, const char* name) {
    auto* found = form.findChild<Control*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QString labelText(QWidget& form, const char* name) {
    const QLabel* label = control<QLabel>(form, name);
    return label != nullptr ? label->text() : QString();
}

struct OperatorCase {
    const char* what;
    std::function<void(QWidget& form)> act;
    std::uint8_t code;
    std::uint8_t param;
    const char* label;  // the value label the action writes, or nullptr
    const char* labelText;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const OperatorCase& c, std::ostream* os) {
    *os << c.what;
}

class AutoStopPanel : public ::testing::TestWithParam<OperatorCase> {};

TEST_P(AutoStopPanel, PendsPairAndShowsValue) {
    const OperatorCase& c = GetParam();
    // Declared before the form so that it outlives it: the panel writes its commands into this
    // object.
    PendingCommand pending;
    TForm4 form(pending);
    form.show();
    c.act(form);
    EXPECT_EQ(pending.CmdCode, c.code);
    EXPECT_EQ(pending.CmdParam, c.param);
    if (c.label != nullptr) {
        EXPECT_EQ(labelText(form, c.label), QString::fromUtf8(c.labelText));
    }
    // Panels only pend; the sent pair belongs to the send cycle.
    EXPECT_EQ(pending.SentCode, cmd::cmdIdle);
}

void key(QWidget& form, const char* slider, Qt::Key k, int times = 1) {
    for (int i = 0; i < times; ++i) {
        QTest::keyClick(control<QSlider>(form, slider), k);
    }
}

void click(QWidget& form, const char* box, int times = 1) {
    for (int i = 0; i < times; ++i) {
        QTest::mouseClick(control<QCheckBox>(form, box), Qt::LeftButton);
    }
}

// A slider signals only a change of value, so the row that ends at 0 has to move away first, and
// then it pends 0 like any other position. 255 is clamped to the slider's maximum, 254. The pair
// holds one command: threshold 40 and then count 7 leaves only the count. The check box writes its
// own parameter 1, both on and off, over the 9 a slider left.
const OperatorCase kOperatorCases[] = {
    {"threshold dragged to 17", [](QWidget& f) { control<QSlider>(f, "TrackBar1")->setValue(17); },
     cmd::cmdAutoStopThreshold, 17, "Label1", "17"},
    {"threshold End key stops at 254", [](QWidget& f) { key(f, "TrackBar1", Qt::Key_End); },
     cmd::cmdAutoStopThreshold, 254, "Label1", "254"},
    {"threshold moved and back to 0",
     [](QWidget& f) {
         key(f, "TrackBar1", Qt::Key_Right, 3);
         key(f, "TrackBar1", Qt::Key_Left, 3);
     },
     cmd::cmdAutoStopThreshold, 0, "Label1", "0"},
    {"count one step right", [](QWidget& f) { key(f, "TrackBar2", Qt::Key_Right); },
     cmd::cmdAutoStopCount, 1, "Label2", "1"},
    {"count set past its end is held at 254",
     [](QWidget& f) { control<QSlider>(f, "TrackBar2")->setValue(255); }, cmd::cmdAutoStopCount,
     254, "Label2", "254"},
    {"count after threshold: the last one wins",
     [](QWidget& f) {
         control<QSlider>(f, "TrackBar1")->setValue(40);
         control<QSlider>(f, "TrackBar2")->setValue(7);
     },
     cmd::cmdAutoStopCount, 7, "Label2", "7"},
    {"exceedance ticked", [](QWidget& f) { click(f, "CheckBox1"); }, cmd::cmdExceedOn, 1, nullptr,
     nullptr},
    {"exceedance ticked and cleared", [](QWidget& f) { click(f, "CheckBox1", 2); },
     cmd::cmdExceedOff, 1, nullptr, nullptr},
    {"exceedance after a slider keeps parameter 1",
     [](QWidget& f) {
         control<QSlider>(f, "TrackBar2")->setValue(9);
         click(f, "CheckBox1");
     },
     cmd::cmdExceedOn, 1, nullptr, nullptr},
};

// GoogleTest takes only letters, digits and underscores here, and the names must be unique:
// "threshold dragged to 17" becomes threshold_dragged_to_17. Two captions that differ only in
// punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Operator, AutoStopPanel, ::testing::ValuesIn(kOperatorCases),
                         [](const auto& param) {
                             std::string name = param.param.what;
                             for (char& ch : name) {
                                 // isalnum is undefined for a negative char, hence the cast.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

// Setting up a slider or box in a constructor can fire the same handlers as an operator does, and
// that would leave a command waiting before anyone touched the panel.
TEST(AutoStopPanel, CreationPendsNothingAndShowsZero) {
    PendingCommand pending;
    TForm4 form(pending);
    EXPECT_EQ(pending.CmdCode, cmd::cmdIdle);
    EXPECT_EQ(pending.CmdParam, 0);
    EXPECT_EQ(labelText(form, "Label1"), "0");
    EXPECT_EQ(labelText(form, "Label2"), "0");
    EXPECT_FALSE(control<QCheckBox>(form, "CheckBox1")->isChecked());
}

// One of each secondary window, as the program creates them.
struct AllPanels {
    // First member, so it is built before the panels that are given it and destroyed after them.
    PendingCommand pending;
    TForm2 engineering{pending};
    TForm3 viewer;
    TForm4 autoStop{pending};
    TForm5 laser{pending};

    std::vector<QWidget*> all() { return {&engineering, &viewer, &autoStop, &laser}; }
};

TEST(SecondaryWindows, CreationPendsNothingAndLeavesThemHidden) {
    AllPanels p;
    EXPECT_EQ(p.pending.CmdCode, cmd::cmdIdle);
    EXPECT_EQ(p.pending.CmdParam, 0);
    for (QWidget* w : p.all()) {
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
        EXPECT_TRUE(w->isWindow()) << w->metaObject()->className();
    }
}

TEST(SecondaryWindows, CaptionsBeginWithTwoBlanks) {
    AllPanels p;
    EXPECT_EQ(p.engineering.windowTitle(), QStringLiteral("  Nocta_"));
    EXPECT_EQ(p.viewer.windowTitle(), QStringLiteral("  Nocta.BMP"));
    EXPECT_EQ(p.autoStop.windowTitle(), QStringLiteral("  Nocta Авто стоп"));
    EXPECT_EQ(p.laser.windowTitle(), QStringLiteral("  Nocta Лазер"));
}

// The windows are members of AllPanels and not heap objects of their own, so a delete on close
// would destroy what the struct still owns.
TEST(SecondaryWindows, ClosingHidesAndKeepsThemAlive) {
    AllPanels p;
    for (QWidget* w : p.all()) {
        const QPointer<QWidget> alive(w);
        w->show();
        ASSERT_TRUE(w->isVisible());
        EXPECT_TRUE(w->close());
        // processEvents alone leaves deferred deletes in the queue, so a window that deletes
        // itself on close would still look alive below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // Fatal, since w would dangle in the lines after it.
        ASSERT_FALSE(alive.isNull()) << "deleted on close";
        EXPECT_FALSE(w->isVisible());
        w->show();  // and it can be shown again
        EXPECT_TRUE(w->isVisible());
        w->hide();
    }
}

TEST(SecondaryWindows, AutoStopPanelKeepsItsValuesWhileHidden) {
    PendingCommand pending;
    TForm4 form(pending);
    form.show();
    control<QSlider>(form, "TrackBar1")->setValue(33);
    click(form, "CheckBox1");
    form.close();
    form.show();
    EXPECT_EQ(control<QSlider>(form, "TrackBar1")->value(), 33);
    EXPECT_EQ(labelText(form, "Label1"), "33");
    EXPECT_TRUE(control<QCheckBox>(form, "CheckBox1")->isChecked());
}

// ASSERT throughout, so a wrong picture stops at the first bad pixel and does not report up to 752
// * 288 = 216576 of them.
TEST(Viewer, StartsAsMidGreyEightBitFrame) {
    TForm3 viewer;
    const QImage& image = viewer.image();
    ASSERT_EQ(image.size(), QSize(752, 288));
    ASSERT_EQ(image.format(), QImage::Format_Indexed8);
    ASSERT_EQ(image.colorCount(), 256);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(image.color(i), qRgb(i, i, i)) << i;
    }
    for (int y = 0; y < image.height(); ++y) {
        // Read row by row, since QImage pads its lines to a multiple of four bytes where the width
        // needs it.
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_EQ(row[x], 128) << x << "," << y;
        }
    }
}

TEST(Viewer, ShowsPaintedRowsOnceShown) {
    TForm3 viewer;
    auto* image1 = viewer.findChild<QWidget*>(QStringLiteral("Image1"));
    ASSERT_NE(image1, nullptr);
    std::array<std::uint8_t, kBlockPixels> block{};
    block.fill(200);
    // Marks the block's first pixel, which has to appear at (0, 284); a shifted or turned block
    // would put it elsewhere.
    block[0] = 255;
    // The block fills rows 284 to 287, the last of the picture. The checks below take its first
    // and last pixel and the row just above it.
    viewer.paintBlock(284, block);
    // In an indexed image the value is a palette index, and 0 is black. It is written straight
    // into the image, before the one refresh that covers both changes.
    viewer.image().setPixel(0, 0, 0);
    viewer.refreshImage();
    viewer.show();
    // Grabs the widget as painted, not the image behind it. The size check needs a device pixel
    // ratio of 1 and a picture that is not scaled.
    const QImage shown = image1->grab().toImage();
    EXPECT_EQ(shown.size(), QSize(752, 288));
    EXPECT_EQ(shown.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(1, 0), qRgb(128, 128, 128)) << "rows no block reached keep mid grey";
    EXPECT_EQ(shown.pixel(0, 284), qRgb(255, 255, 255));
    EXPECT_EQ(shown.pixel(751, 287), qRgb(200, 200, 200));
    EXPECT_EQ(shown.pixel(751, 283), qRgb(128, 128, 128));
}

}  // namespace
}  // namespace nocta
