#include "capture/form3.h"

#include <QPixmap>

#include "ui_form3.h"

namespace nocta {

namespace {

QImage makeGreyFrame() {
    QImage image(TForm3::frameWidth, TForm3::frameHeight, QImage::Format_Indexed8);
    QList<QRgb> greys;
    greys.reserve(256);
    for (int i = 0; i < 256; ++i) {
        greys.append(qRgb(i, i, i));
    }
    image.setColorTable(greys);
    image.fill(128);  // mid grey until the first download
    return image;
}

}  // namespace

TForm3::TForm3(QWidget* parent)
    : QWidget(parent, Qt::Tool), ui_(std::make_unique<Ui::TForm3>()), image_(makeGreyFrame()) {
    ui_->setupUi(this);
    // Client area of the 773 x 334 tool window, placed by its frame's corner.
    resize(765, 300);
    move(471, 477);
    FormCreate();
}

TForm3::~TForm3() = default;

void TForm3::FormCreate() {
    setWindowTitle(QStringLiteral("  Nocta.BMP"));
    // The frame covers Image1 completely, so Qt need not erase behind it on every block.
    ui_->Image1->setAttribute(Qt::WA_OpaquePaintEvent);
    refreshImage();
}

void TForm3::refreshImage() {
    ui_->Image1->setPixmap(QPixmap::fromImage(image_));
}

}  // namespace nocta
