#include "panels/frame_viewer.h"

#include "ui_form3.h"

namespace nocta {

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
    // Nothing is converted for the screen until the viewer is shown and painted.
    ui_->Image1->setFrame(&image_);
}

void TForm3::refreshImage() {
    ui_->Image1->update();
}

void TForm3::paintBlock(int firstRow, std::span<const std::uint8_t, kBlockPixels> pixels) {
    nocta::paintBlock(image_, firstRow, pixels);
    ui_->Image1->rowsChanged(firstRow, kBlockRows);
}

}  // namespace nocta
