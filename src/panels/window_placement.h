#pragma once

#include <QPoint>
#include <QRect>

#include <functional>

class QWidget;

namespace nocta {

// Where a window whose frame is `frame` goes on a screen whose free area is `available`: where
// it is when it lies wholly there; otherwise moved the least onto it (its top left corner kept
// on the screen when it is larger), and off `keepClear` when some such place exists.
QPoint onScreenPosition(QRect frame, QRect available, QRect keepClear = {});

// A window of frame size `size` beside `anchor`, `gap` pixels off: to its right, else its left,
// else below, else above, whichever first lies wholly on `available`; else to the right, moved
// onto the screen.
QPoint besidePosition(QSize size, QRect anchor, QRect available, int gap);

// The free area of the screen a window is on, or would be on at `frame`.
QRect availableArea(const QWidget& window, QRect frame);

// Moves a window that lies partly off its screen onto it now (see onScreenPosition), and
// shrinks a resizable one that is larger than the screen.
void moveOnScreen(QWidget& window, QRect keepClear = {});

// Does the same every time the window is shown, so positions that fit stay as they are and a
// small screen never hides part of a window. `keepClear`, in screen coordinates, may be empty.
void keepOnScreen(QWidget& window, std::function<QRect()> keepClear = {});

}  // namespace nocta
