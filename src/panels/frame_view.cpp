#include "panels/frame_view.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace nocta {

FrameView::FrameView(QWidget* parent) : QWidget(parent) {
    // The frame covers the view completely: nothing behind it needs erasing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void FrameView::setFrame(const QImage* frame) {
    frame_ = frame;
    update();
}

void FrameView::rowsChanged(int firstRow, int rows) {
    update(QRect(0, firstRow * zoom_, width(), rows * zoom_));
}

void FrameView::setZoom(int zoom) {
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (zoom == zoom_) {
        return;
    }
    zoom_ = zoom;
    if (frame_) {
        resize(frame_->size() * zoom_);
    }
    update();
}

QPoint FrameView::pixelAt(QPoint viewPoint) const {
    if (!frame_ || viewPoint.x() < 0 || viewPoint.y() < 0) {
        return {-1, -1};
    }
    const QPoint pixel(viewPoint.x() / zoom_, viewPoint.y() / zoom_);
    return frame_->rect().contains(pixel) ? pixel : QPoint(-1, -1);
}

void FrameView::paintEvent(QPaintEvent* event) {
    if (!frame_) {
        return;
    }
    QPainter painter(this);
    if (zoom_ == 1) {
        const QRect part = event->rect() & frame_->rect();
        painter.drawImage(part.topLeft(), frame_->copy(part).convertToFormat(QImage::Format_RGB32));
        return;
    }
    // The frame pixels behind the exposed area, each drawn as a zoom x zoom square.
    const QRect exposed = event->rect();
    const QRect source = QRect(QPoint(exposed.left() / zoom_, exposed.top() / zoom_),
                               QPoint(exposed.right() / zoom_, exposed.bottom() / zoom_)) &
                         frame_->rect();
    if (source.isEmpty()) {
        return;
    }
    const QImage part =
        frame_->copy(source)
            .convertToFormat(QImage::Format_RGB32)
            .scaled(source.size() * zoom_, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    painter.drawImage(source.topLeft() * zoom_, part);
}

void FrameView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pixel = pixelAt(event->position().toPoint());
    if (pixel.x() < 0) {
        emit probeLeft();
    } else {
        emit probed(pixel, frame_->pixelIndex(pixel));
    }
    QWidget::mouseMoveEvent(event);
}

void FrameView::leaveEvent(QEvent* event) {
    emit probeLeft();
    QWidget::leaveEvent(event);
}

}  // namespace nocta
