#pragma once

#include "capture/frame_analysis.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>

namespace nocta {

// Shows an 8-bit frame at any scale, optionally with every row twice as high (the camera sends
// one field of 288 lines, so round things look flat until their rows are doubled) and through a
// table of shades (a contrast stretch). All of that is display only: the frame itself is never
// touched. Only the part that needs repainting is converted for the screen, so a block of four
// new rows costs four rows' worth of work. Tells where the mouse is over the frame, draws the
// region the operator drags and the line of a profile over the picture.
class FrameView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinZoom = 1;
    static constexpr int kMaxZoom = 8;

    explicit FrameView(QWidget* parent = nullptr);

    // The frame to show; it must outlive the view. Call again when its size changes.
    void setFrame(const QImage* frame);
    // Repaints the given rows at the next message pump.
    void rowsChanged(int firstRow, int rows);

    // Screen pixels per frame pixel across; the view takes the frame's size times the scale.
    double scale() const { return scale_; }
    void setScale(double scale);
    // Integer zoom, as + and - step it: the scale rounded.
    int zoom() const;
    void setZoom(int zoom) { setScale(zoom); }
    // Rows shown twice as high.
    bool aspectCorrected() const { return aspect_; }
    void setAspectCorrected(bool on);
    // Screen pixels per frame pixel down.
    double verticalScale() const { return aspect_ ? 2 * scale_ : scale_; }
    // The shade each grey level is shown in; nothing shows every level as itself.
    void setShades(const std::optional<std::array<std::uint8_t, 256>>& shades);

    // The region drawn over the picture, in frame pixels; empty draws none.
    void setRegion(QRect region);
    // The row or column of a profile drawn over the picture, or none.
    struct ProfileLine {
        ProfileAxis axis;
        int index;
    };
    void setProfileLine(const std::optional<ProfileLine>& line);

    // The frame pixel under a point of the view, or (-1, -1) off the frame.
    QPoint pixelAt(QPoint viewPoint) const;
    // The view's size for a frame of `frame` pixels.
    QSize shownSize(QSize frame) const;

signals:
    // The mouse is over frame pixel `pixel`, whose grey level is `grey`.
    void probed(QPoint pixel, int grey);
    // The mouse has left the frame.
    void probeLeft();
    // The operator drags a region with the left button: the frame pixels it covers so far.
    void regionDragged(QRect region);
    // The operator clicked a frame pixel without dragging.
    void pixelClicked(QPoint pixel);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void relayout();
    QRectF onView(QRect pixels) const;
    // The frame pixel nearest to a point of the view, on the frame even when the point is not.
    QPoint nearestPixel(QPoint viewPoint) const;

    const QImage* frame_ = nullptr;
    double scale_ = 1.0;
    bool aspect_ = false;
    QList<QRgb> shades_;
    QRect region_;
    std::optional<ProfileLine> profileLine_;
    std::optional<QPoint> dragFrom_;
    bool dragged_ = false;
};

}  // namespace nocta
