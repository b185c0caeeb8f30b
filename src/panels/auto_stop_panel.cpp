#include "panels/auto_stop_panel.h"

#include "protocol/command_codes.h"

#include "ui_form4.h"

namespace nocta {

TForm4::TForm4(PendingCommand& pending, QWidget* parent)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::TForm4>()), pending_(pending) {
    ui_->setupUi(this);
    // Client area of the 355 x 122 window, placed by its frame's corner.
    resize(347, 88);
    move(209, 602);
    connect(ui_->TrackBar1, &QSlider::valueChanged, this, &TForm4::TrackBar1Change);
    connect(ui_->TrackBar2, &QSlider::valueChanged, this, &TForm4::TrackBar2Change);
    connect(ui_->CheckBox1, &QCheckBox::toggled, this, &TForm4::CheckBox1Click);
    FormCreate();
}

TForm4::~TForm4() = default;

void TForm4::FormCreate() {
    // Already the start position, so nothing is pended and no auto-stop command goes out.
    ui_->TrackBar1->setValue(0);
    setWindowTitle(tr("  Nocta Авто стоп"));
}

// Both ranges end at 254, so the parameter is the position itself and never 255.
void TForm4::TrackBar1Change(int position) {
    pending_.set(cmd::cmdAutoStopThreshold, static_cast<std::uint8_t>(position));
    ui_->Label1->setText(QString::number(position));
}

void TForm4::TrackBar2Change(int position) {
    pending_.set(cmd::cmdAutoStopCount, static_cast<std::uint8_t>(position));
    ui_->Label2->setText(QString::number(position));
}

void TForm4::CheckBox1Click(bool checked) {
    pending_.set(checked ? cmd::cmdExceedOn : cmd::cmdExceedOff, 1);
}

}  // namespace nocta
