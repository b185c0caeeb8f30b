/*
 * Draws an indexed grey frame it does not own, scaled and mapped through a table of shades, and
 * turns mouse movement back into frame pixels. Setters store a display choice and ask for a
 * repaint; those that change the picture's size go through relayout, which resizes the widget
 * first. Painting and mouse handling share the two scales, across and down, so what is drawn and
 * what is pointed at agree. Press, move and release share the drag's start pixel and a flag that
 * tells a drag from a click.
 */
#include "panels/frame_view.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace nocta {

namespace {

// With no shades given, entry g is plain grey g, so the table has 256 entries either way and two
// tables can be compared directly.
QList<QRgb> greyShades(const std::optional<std::array<std::uint8_t, 256>>& shades) {
    QList<QRgb> table;
    table.reserve(256);
    for (int g = 0; g < 256; ++g) {
        const int shown = shades ? (*shades)[static_cast<std::size_t>(g)] : g;
        table.append(qRgb(shown, shown, shown));
    }
    return table;
}

// The view's extent for `pixels` frame pixels at `scale`: rounding error never adds a pixel.
int extent(int pixels, double scale) {
    // 100 pixels at 1.1 come to slightly over 110 in doubles; without the small subtraction ceil
    // would give 111.
    return static_cast<int>(std::ceil(pixels * scale - 1e-6));
}

}  // namespace

FrameView::FrameView(QWidget* parent) : QWidget(parent), shades_(greyShades(std::nullopt)) {
    // The frame covers the view completely: nothing behind it needs erasing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends moves only while a button is held, and nothing would be probed on
    // hovering.
    setMouseTracking(true);
}

void FrameView::setFrame(const QImage* frame) {
    frame_ = frame;
    relayout();
}

void FrameView::rowsChanged(int firstRow, int rows) {
    const double down = verticalScale();
    const int top = static_cast<int>(std::floor(firstRow * down));
    update(QRect(0, top, width(), extent(firstRow + rows, down) - top + 1));
}

void FrameView::setScale(double scale) {
    scale = std::clamp(scale, 0.05, double{kMaxZoom});
    if (scale == scale_) {
        return;
    }
    scale_ = scale;
    relayout();
}

// A scale of 2.5 gives 3; 0.3 rounds to 0 and is raised to kMinZoom.
int FrameView::zoom() const {
    return std::max(kMinZoom, static_cast<int>(std::lround(scale_)));
}

void FrameView::setAspectCorrected(bool on) {
    if (on != aspect_) {
        aspect_ = on;
        relayout();
    }
}

void FrameView::setShades(const std::optional<std::array<std::uint8_t, 256>>& shades) {
    QList<QRgb> table = greyShades(shades);
    // The viewer sets shades at each analysis refresh; an equal table costs no repaint.
    if (table != shades_) {
        shades_ = std::move(table);
        update();
    }
}

void FrameView::setRegion(QRect region) {
    if (region != region_) {
        region_ = region;
        update();
    }
}

void FrameView::setProfileLine(const std::optional<ProfileLine>& line) {
    profileLine_ = line;
    update();
}

QSize FrameView::shownSize(QSize frame) const {
    return {extent(frame.width(), scale_), extent(frame.height(), verticalScale())};
}

void FrameView::relayout() {
    if (frame_) {
        resize(shownSize(frame_->size()));
    }
    // Resizing to the same size repaints nothing, so the repaint is asked for separately.
    update();
}

QPoint FrameView::pixelAt(QPoint viewPoint) const {
    // Negative points are refused before dividing, because the cast truncates towards zero: -3 at
    // scale 4 would become column 0.
    if (!frame_ || viewPoint.x() < 0 || viewPoint.y() < 0) {
        return {-1, -1};
    }
    const QPoint pixel(static_cast<int>(viewPoint.x() / scale_),
                       static_cast<int>(viewPoint.y() / verticalScale()));
    return frame_->rect().contains(pixel) ? pixel : QPoint(-1, -1);
}

// Reads frame_ unchecked, so call it only with a frame set.
QPoint FrameView::nearestPixel(QPoint viewPoint) const {
    const int x = static_cast<int>(std::floor(viewPoint.x() / scale_));
    const int y = static_cast<int>(std::floor(viewPoint.y() / verticalScale()));
    return {std::clamp(x, 0, frame_->width() - 1), std::clamp(y, 0, frame_->height() - 1)};
}

QRectF FrameView::onView(QRect pixels) const {
    const double down = verticalScale();
    return {pixels.x() * scale_, pixels.y() * down, pixels.width() * scale_,
            pixels.height() * down};
}

void FrameView::paintEvent(QPaintEvent* event) {
    if (!frame_) {
        return;
    }
    QPainter painter(this);
    const QRect exposed = event->rect();
    const QRect shown(QPoint(0, 0), shownSize(frame_->size()));
    if (!shown.contains(exposed)) {
        // Qt erases nothing behind an opaque widget, so the part beyond the picture is filled
        // here.
        painter.fillRect(exposed, palette().dark());
    }
    // The frame pixels behind the exposed area, one more each side for the rounding of a
    // fractional scale; the painter clips the rest.
    const double down = verticalScale();
    // At 2.5, exposed columns 10 to 19 need frame columns 3 to 8, cut to the frame's own bounds.
    const QRect source = QRect(QPoint(static_cast<int>(exposed.left() / scale_) - 1,
                                      static_cast<int>(exposed.top() / down) - 1),
                               QPoint(static_cast<int>(exposed.right() / scale_) + 1,
                                      static_cast<int>(exposed.bottom() / down) + 1)) &
                         frame_->rect();
    if (!source.isEmpty()) {
        QImage part = frame_->copy(source);
        // The table goes on the copy, so the frame keeps its own and probing still reports real
        // levels.
        part.setColorTable(shades_);
        part = part.convertToFormat(QImage::Format_RGB32);
        painter.save();
        painter.setClipRect(exposed);
        // Without smoothing every frame pixel becomes a block of whole screen pixels, the same
        // however the view is split into repaints.
        painter.scale(scale_, down);
        painter.drawImage(source.topLeft(), part);
        // Back to view coordinates: the overlays below are already scaled.
        painter.restore();
    }

    if (profileLine_) {
        painter.setPen(QPen(QColor(255, 220, 0, 160), 0));
        if (profileLine_->axis == ProfileAxis::Row) {
            // Half a pixel puts the line mid-row: row 10 at 4 down is drawn at 42.
            const double y = (profileLine_->index + 0.5) * down;
            painter.drawLine(QPointF(0, y), QPointF(shown.width(), y));
        } else {
            const double x = (profileLine_->index + 0.5) * scale_;
            painter.drawLine(QPointF(x, 0), QPointF(x, shown.height()));
        }
    }
    if (!region_.isEmpty()) {
        // Black under white dashes: seen on any grey.
        const QRectF box = onView(region_).adjusted(0, 0, -1, -1);
        painter.setPen(QPen(Qt::black, 0));
        painter.drawRect(box);
        painter.setPen(QPen(Qt::white, 0, Qt::DashLine));
        painter.drawRect(box);
    }
}

void FrameView::mousePressEvent(QMouseEvent* event) {
    if (frame_ && event->button() == Qt::LeftButton) {
        const QPoint pixel = pixelAt(event->position().toPoint());
        // A press off the frame starts neither a drag nor a click.
        if (pixel.x() >= 0) {
            dragFrom_ = pixel;
            dragged_ = false;
        }
    }
    QWidget::mousePressEvent(event);
}

void FrameView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QPoint pixel = pixelAt(at);
    if (pixel.x() < 0) {
        emit probeLeft();
    } else {
        emit probed(pixel, frame_->pixelIndex(pixel));
    }
    if (dragFrom_ && event->buttons().testFlag(Qt::LeftButton)) {
        const QPoint to = nearestPixel(at);
        // Once the drag has left its first pixel it stays a drag, so coming back reports a region
        // of one pixel and the release sends no click.
        if (dragged_ || to != *dragFrom_) {
            dragged_ = true;
            // From whichever corner the drag began at.
            emit regionDragged(
                QRect(QPoint(std::min(dragFrom_->x(), to.x()), std::min(dragFrom_->y(), to.y())),
                      QPoint(std::max(dragFrom_->x(), to.x()), std::max(dragFrom_->y(), to.y()))));
        }
    }
    QWidget::mouseMoveEvent(event);
}

void FrameView::mouseReleaseEvent(QMouseEvent* event) {
    if (dragFrom_ && event->button() == Qt::LeftButton) {
        if (!dragged_) {
            emit pixelClicked(*dragFrom_);
        }
        dragFrom_.reset();
    }
    QWidget::mouseReleaseEvent(event);
}

void FrameView::leaveEvent(QEvent* event) {
    // No more moves arrive once the mouse is outside, so the last probe would otherwise stay.
    emit probeLeft();
    QWidget::leaveEvent(event);
}

}  // namespace nocta
