#pragma once

#include <QImage>
#include <QWidget>

namespace nocta {

// Shows an 8-bit frame at its natural size. Only the part that needs repainting is converted
// for the screen, so a block of four new rows costs four rows' worth of work.
class FrameView : public QWidget {
    Q_OBJECT

public:
    explicit FrameView(QWidget* parent = nullptr);

    // The frame to show; it must outlive the view.
    void setFrame(const QImage* frame);
    // Repaints the given rows at the next message pump.
    void rowsChanged(int firstRow, int rows);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage* frame_ = nullptr;
};

}  // namespace nocta
