#pragma once

#include <QImage>
#include <QWidget>

namespace nocta {

// Shows an 8-bit frame, at its natural size or enlarged 2x to 8x by repeating pixels. Only the
// part that needs repainting is converted for the screen, so a block of four new rows costs
// four rows' worth of work. Tells where the mouse is over the frame.
class FrameView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinZoom = 1;
    static constexpr int kMaxZoom = 8;

    explicit FrameView(QWidget* parent = nullptr);

    // The frame to show; it must outlive the view.
    void setFrame(const QImage* frame);
    // Repaints the given rows at the next message pump.
    void rowsChanged(int firstRow, int rows);
    // Screen pixels per frame pixel; the view takes the frame's size times the zoom.
    int zoom() const { return zoom_; }
    void setZoom(int zoom);
    // The frame pixel under a point of the view, or (-1, -1) off the frame.
    QPoint pixelAt(QPoint viewPoint) const;

signals:
    // The mouse is over frame pixel `pixel`, whose grey level is `grey`.
    void probed(QPoint pixel, int grey);
    // The mouse has left the frame.
    void probeLeft();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const QImage* frame_ = nullptr;
    int zoom_ = 1;
};

}  // namespace nocta
