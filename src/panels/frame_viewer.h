#pragma once

#include "capture/frame_image.h"

#include <QImage>
#include <QWidget>

#include <memory>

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
    // Shows the current contents of image() in Image1.
    void refreshImage();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();

    std::unique_ptr<Ui::TForm3> ui_;
    QImage image_;
    // Converting the image for the screen is put off until the viewer is first shown.
    bool stale_ = true;
};

}  // namespace nocta
