/*
 * Moves a window's frame onto the free area of its screen, shrinking a resizable window that is
 * too large. moveOnScreen reads the frame, finds the area with availableArea and asks
 * onScreenPosition where to go; the event filter that keepOnScreen installs runs this at every
 * Show event. besidePosition places a window next to another area and falls back on
 * onScreenPosition. The right() and bottom() of a QRect are its last pixels, so 1 is added to get
 * the first one beyond.
 */
#include "panels/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace nocta {

namespace {

// The position nearest to `at` that puts `size` on `available`, its top left first.
QPoint clampOnto(QPoint at, QSize size, QRect available) {
    // The outer max makes the left edge win when the size is too wide. On 0..1919, a width of 400
    // wanted at 1700 goes to 1520; a width of 2000 gives -80, raised to 0.
    const int x =
        std::max(available.left(), std::min(at.x(), available.right() + 1 - size.width()));
    const int y =
        std::max(available.top(), std::min(at.y(), available.bottom() + 1 - size.height()));
    return {x, y};
}

bool fits(QPoint at, QSize size, QRect available) {
    return available.contains(QRect(at, size));
}

// A child of the window it watches, so it is deleted with the window and needs no other owner.
class OnScreenKeeper : public QObject {
public:
    OnScreenKeeper(QWidget& window, std::function<QRect()> keepClear)
        : QObject(&window), window_(window), keepClear_(std::move(keepClear)) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Before the window reaches the screen, so it never shows in the wrong place first.
        if (watched == &window_ && event->type() == QEvent::Show) {
            moveOnScreen(window_, keepClear_ ? keepClear_() : QRect());
        }
        // The event is not consumed: the window still handles its own Show.
        return false;
    }

private:
    QWidget& window_;
    std::function<QRect()> keepClear_;
};

}  // namespace

QPoint onScreenPosition(QRect frame, QRect available, QRect keepClear) {
    // With no known area the frame stays put. A frame that already fits stays too, even over
    // keepClear.
    if (available.isEmpty() || available.contains(frame)) {
        return frame.topLeft();
    }
    const QSize size = frame.size();
    const QPoint moved = clampOnto(frame.topLeft(), size, available);
    if (keepClear.isEmpty() || !QRect(moved, size).intersects(keepClear)) {
        return moved;
    }
    // The nearest place beside the area to keep clear, if the screen has one.
    const std::array<QPoint, 4> sides{{
        {moved.x(), keepClear.bottom() + 1},
        {moved.x(), keepClear.top() - size.height()},
        {keepClear.right() + 1, moved.y()},
        {keepClear.left() - size.width(), moved.y()},
    }};
    QPoint best = moved;
    int bestDistance = -1;
    for (const QPoint side : sides) {
        const QPoint at = clampOnto(side, size, available);
        // Clamping can push a candidate back over keepClear, and an oversized one never fits; both
        // are dropped. If none is left, the result is the plain clamped position.
        if (!fits(at, size, available) || QRect(at, size).intersects(keepClear)) {
            continue;
        }
        const int distance = (at - moved).manhattanLength();
        // On equal distances the earlier side wins: below, above, right, left.
        if (bestDistance < 0 || distance < bestDistance) {
            best = at;
            bestDistance = distance;
        }
    }
    return best;
}

QPoint besidePosition(QSize size, QRect anchor, QRect available, int gap) {
    const std::array<QPoint, 4> sides{{
        {anchor.right() + 1 + gap, anchor.top()},
        {anchor.left() - gap - size.width(), anchor.top()},
        {anchor.left(), anchor.bottom() + 1 + gap},
        {anchor.left(), anchor.top() - gap - size.height()},
    }};
    for (const QPoint side : sides) {
        // Slid along the anchor's side where needed, never over the anchor.
        const QPoint at = clampOnto(side, size, available);
        if (fits(at, size, available) && !QRect(at, size).intersects(anchor)) {
            return at;
        }
    }
    // No side has room, so the right-hand place is shifted onto the screen and may cover the
    // anchor.
    return onScreenPosition(QRect(sides[0], size), available);
}

QRect availableArea(const QWidget& window, QRect frame) {
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) {
        screen = window.screen();
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen ? screen->availableGeometry() : QRect();
}

void moveOnScreen(QWidget& window, QRect keepClear) {
    QRect frame = window.frameGeometry();
    const QRect available = availableArea(window, frame);
    if (available.isEmpty()) {
        return;
    }
    // A resizable window larger than the screen is made to fit it; the frame's own size stays.
    const QSize border = frame.size() - window.size();
    const QSize room = available.size() - border;
    // Equal minimum and maximum sizes mean a fixed-size window, which is only moved.
    if (window.minimumSize() != window.maximumSize() &&
        (frame.width() > available.width() || frame.height() > available.height())) {
        // The minimum size is applied last and wins over the room, so the window can still be
        // larger than the screen.
        window.resize(window.size().boundedTo(room).expandedTo(window.minimumSize()));
        frame.setSize(window.size() + border);
    }
    const QPoint at = onScreenPosition(frame, available, keepClear);
    if (at != frame.topLeft()) {
        window.move(at);
    }
}

void keepOnScreen(QWidget& window, std::function<QRect()> keepClear) {
    new OnScreenKeeper(window, std::move(keepClear));
}

}  // namespace nocta
