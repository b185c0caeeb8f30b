#include "panels/frame_viewer.h"

#include <QPixmap>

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
    // The frame covers Image1 completely, so Qt need not erase behind it on every block.
    ui_->Image1->setAttribute(Qt::WA_OpaquePaintEvent);
    refreshImage();
}

void TForm3::refreshImage() {
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    ui_->Image1->setPixmap(QPixmap::fromImage(image_));
    stale_ = false;
}

void TForm3::showEvent(QShowEvent* event) {
    if (stale_) {
        ui_->Image1->setPixmap(QPixmap::fromImage(image_));
        stale_ = false;
    }
    QWidget::showEvent(event);
}

}  // namespace nocta
