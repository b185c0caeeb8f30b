#pragma once

#include "capture/frame_image.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <span>

class QLabel;
class QScrollArea;
class QTimer;
namespace Ui {
class TForm3;
}

namespace nocta {

class FrameView;
class HistogramView;

// The frame viewer: shows the downloaded frame at its natural size. The image outlives every
// download and is never cleared, so rows a download does not reach keep their older pixels.
// Tools beyond that, none of which shows until asked: the position and grey level under the
// mouse, zoom 1x to 8x (Ctrl+wheel, + and -) with scroll bars, the histogram (H) and
// "Сохранить как…" (Ctrl+S) to PNG or BMP.
class TForm3 : public QWidget {
    Q_OBJECT

public:
    static constexpr int frameWidth = kFrameWidth;
    static constexpr int frameHeight = kFrameHeight;

    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

    // 8-bit grey frame: pixel value g is colour-table entry g, grey (g, g, g).
    QImage& image() { return image_; }
    const QImage& image() const { return image_; }
    // Shows the whole of image() anew, after it was changed directly.
    void refreshImage();
    // Paints one accepted block into the image and repaints only its rows.
    void paintBlock(int firstRow, std::span<const std::uint8_t, kBlockPixels> pixels);

    int zoom() const;
    void setZoom(int zoom);
    // The text under the mouse, "x 12  y 34  grey 200", or empty off the frame.
    QString probeText() const;
    void toggleHistogram();
    HistogramView& histogram() { return *histogram_; }
    // Saves the frame as PNG or BMP by the name's extension; false with the reason shown.
    bool saveAs(const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void createTools();
    void askAndSave();
    void frameChanged();

    std::unique_ptr<Ui::TForm3> ui_;
    QImage image_;
    QScrollArea* area_ = nullptr;
    QLabel* probe_ = nullptr;
    HistogramView* histogram_ = nullptr;
    QTimer* histogramDue_ = nullptr;
};

}  // namespace nocta
