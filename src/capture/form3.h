#pragma once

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
    static constexpr int frameWidth = 752;
    static constexpr int frameHeight = 288;

    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

    // 8-bit grey frame: pixel value g is colour-table entry g, grey (g, g, g).
    QImage& image() { return image_; }
    // Shows the current contents of image() in Image1.
    void refreshImage();

private:
    void FormCreate();

    std::unique_ptr<Ui::TForm3> ui_;
    QImage image_;
};

}  // namespace nocta
