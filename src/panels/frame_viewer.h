#pragma once

#include "capture/frame_image.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <span>

namespace Ui {
class TForm3;
}

namespace nocta {

// The frame viewer: shows the downloaded frame at its natural size. The image outlives every
// download and is never cleared, so rows a download does not reach keep their older pixels.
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

private:
    void FormCreate();

    std::unique_ptr<Ui::TForm3> ui_;
    QImage image_;
};

}  // namespace nocta
