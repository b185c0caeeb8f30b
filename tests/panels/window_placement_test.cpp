// Windows on screens of any size: their own positions kept where they fit, moved onto the
// screen where they do not, keeping clear of what must stay reachable.
#include "panels/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace nocta {
namespace {

// Each row gives a wanted frame, the usable area, a rectangle to keep clear and the expected
// top-left corner. Size does not enter the result, even for a window larger than the area.
TEST(WindowPlacement, KeepsWhatFitsAndMovesTheRestOntoTheScreen) {
    const QRect screen1366(0, 0, 1366, 768);
    const QRect screen1280(0, 0, 1280, 720);
    // Its bottom edge is 27 + 741 = 768, the same as that of screen1366, so the viewer still ends
    // up at y 434 and only the top limit differs.
    const QRect belowAPanel(0, 27, 1366, 741);
    // Spans y 463 to 487 inside the viewer's width, so a viewer pushed up to y 434 would cover it.
    // The expected place ends right above the button: 463 - 334 = 129.
    const QRect downloadButton(649, 463, 129, 25);
    struct Case {
        const char* name;
        QRect frame;
        QRect available;
        // An empty rectangle means there is nothing to avoid.
        QRect keepClear;
        QPoint at;
    };
    // An axis that overflows is pulled back by the overflow alone and the other is left as it was:
    // 768 - 334 = 434 for the viewer, 1280 - 272 = 1008 for the histogram, 1366 + 1920 - 300 =
    // 2986 on the second screen.
    const Case cases[] = {
        {"the viewer where it fits", {471, 430, 773, 334}, screen1366, {}, {471, 430}},
        {"the viewer cut at the bottom", {471, 477, 773, 334}, screen1366, {}, {471, 434}},
        {"and moved clear of the download button",
         {471, 477, 773, 334},
         screen1366,
         downloadButton,
         {471, 463 - 334}},
        {"a button it does not cover after the move",
         {471, 477, 773, 334},
         screen1366,
         {1300, 10, 20, 20},
         {471, 434}},
        {"the histogram off the right edge", {1243, 477, 272, 220}, screen1280, {}, {1008, 477}},
        {"off the top and left", {-50, -20, 300, 200}, screen1366, {}, {0, 0}},
        {"a screen below a panel", {471, 477, 773, 334}, belowAPanel, {}, {471, 434}},
        {"a panel over the window's title", {100, 5, 300, 200}, belowAPanel, {}, {100, 27}},
        {"larger than the screen: its corner stays on it",
         {100, 100, 2000, 900},
         screen1366,
         {},
         {0, 0}},
        {"nowhere clear of the button: on the screen all the same",
         {0, 0, 1366, 700},
         screen1280,
         {600, 100, 100, 30},
         {0, 0}},
        {"a second screen to the right",
         {3100, 100, 300, 200},
         {1366, 0, 1920, 1080},
         {},
         {2986, 100}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(onScreenPosition(c.frame, c.available, c.keepClear), c.at) << c.name;
    }
}

// Where several sides have room, the rows fix the preference: the first anchor also has room below
// yet gets the right side, and the second has room above yet gets the left.
TEST(WindowPlacement, BesideAWindowOnWhicheverSideHasRoom) {
    const QRect screen(0, 0, 1280, 720);
    const QSize histogram(272, 260);
    struct Case {
        const char* name;
        QRect anchor;
        QPoint at;
    };
    // With the gap of 4 the right side starts at 100 + 773 + 4 = 877 and the left at 471 - 272 - 4
    // = 195. The slid one stops at 720 - 260 = 460, and the one above starts at 400 - 260 - 4 =
    // 136.
    const Case cases[] = {
        {"right", {100, 100, 773, 334}, {877, 100}},
        {"left, the right being off the screen", {471, 386, 773, 334}, {195, 386}},
        {"slid up along the side to stay on the screen", {471, 600, 773, 100}, {195, 460}},
        {"below a window as wide as the screen", {0, 0, 1280, 334}, {0, 338}},
        {"above", {0, 400, 1280, 320}, {0, 136}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(besidePosition(histogram, c.anchor, screen, 4), c.at) << c.name;
    }
    // No side has room: on the screen all the same.
    EXPECT_TRUE(screen.contains(QRect(besidePosition(histogram, screen, screen, 4), histogram)));
}

TEST(WindowPlacement, AWindowShownPartlyOffTheScreenComesOntoIt) {
    // Needs a running QGuiApplication with a screen, since the expected positions are computed
    // from whatever screen the test runs on.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget fits;
    // Called once for each widget, before its first show; the later hide, move and show of a
    // widget rely on that same call.
    keepOnScreen(fits);
    fits.resize(200, 100);
    fits.move(available.topLeft() + QPoint(10, 20));
    fits.show();
    EXPECT_EQ(fits.frameGeometry().topLeft(), available.topLeft() + QPoint(10, 20));

    QWidget off;
    keepOnScreen(off);
    off.resize(300, 200);
    // Leaves about 100 pixels of width and 50 of height on the screen, so both axes need
    // correcting.
    off.move(available.right() - 100, available.bottom() - 50);
    off.show();
    EXPECT_TRUE(available.contains(off.frameGeometry())) << "shown at its first showing";
    off.hide();
    off.move(available.left() - 200, available.top() + 10);
    off.show();
    EXPECT_TRUE(available.contains(off.frameGeometry())) << "and at every later one";

    // Larger than the screen: a resizable window is made to fit, a fixed one shows its corner.
    QWidget large;
    keepOnScreen(large);
    large.resize(available.size() + QSize(300, 300));
    large.show();
    EXPECT_TRUE(available.contains(large.frameGeometry()));
    QWidget fixed;
    keepOnScreen(fixed);
    // A fixed size sets the minimum and maximum alike, so shrinking is ruled out and only the
    // corner can be checked.
    fixed.setFixedSize(available.size() + QSize(300, 300));
    fixed.move(available.center());
    fixed.show();
    EXPECT_EQ(fixed.frameGeometry().topLeft(), available.topLeft());
}

}  // namespace
}  // namespace nocta
