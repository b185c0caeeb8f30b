#include "panels/laser_panel.h"

#include "ui_form5.h"

namespace nocta {

TForm5::TForm5(PendingCommand& pending, QWidget* parent)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::TForm5>()), pending_(pending) {
    // The layout already holds the creation texts of the five labels.
    ui_->setupUi(this);
    // Client area of the 311 x 273 window, placed by its frame's corner.
    resize(303, 239);
    move(646, 194);
    FormCreate();
}

TForm5::~TForm5() = default;

void TForm5::FormCreate() {
    setWindowTitle(QStringLiteral("  Nocta Лазер"));
}

}  // namespace nocta
