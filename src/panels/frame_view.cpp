#include "panels/frame_view.h"

#include <QPaintEvent>
#include <QPainter>

namespace nocta {

FrameView::FrameView(QWidget* parent) : QWidget(parent) {
    // The frame covers the view completely: nothing behind it needs erasing.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FrameView::setFrame(const QImage* frame) {
    frame_ = frame;
    update();
}

void FrameView::rowsChanged(int firstRow, int rows) {
    update(QRect(0, firstRow, width(), rows));
}

void FrameView::paintEvent(QPaintEvent* event) {
    if (!frame_) {
        return;
    }
    QPainter painter(this);
    const QRect part = event->rect() & frame_->rect();
    painter.drawImage(part.topLeft(), frame_->copy(part).convertToFormat(QImage::Format_RGB32));
}

}  // namespace nocta
