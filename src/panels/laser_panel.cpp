#include "panels/laser_panel.h"

#include "protocol/command_codes.h"
#include "protocol/laser_timing.h"

#include "ui_form5.h"

namespace nocta {

TForm5::TForm5(PendingCommand& pending, QWidget* parent)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::TForm5>()), pending_(pending) {
    ui_->setupUi(this);
    // Client area of the 311 x 273 window, placed by its frame's corner.
    resize(303, 239);
    move(646, 194);
    connect(ui_->TrackBar1, &QSlider::valueChanged, this, &TForm5::TrackBar1Change);
    connect(ui_->TrackBar2, &QSlider::valueChanged, this, &TForm5::TrackBar2Change);
    connect(ui_->TrackBar3, &QSlider::valueChanged, this, &TForm5::TrackBar3Change);
    connect(ui_->TrackBar4, &QSlider::valueChanged, this, &TForm5::TrackBar4Change);
    FormCreate();
}

TForm5::~TForm5() = default;

void TForm5::FormCreate() {
    // Already the start positions, so nothing is pended and no laser command goes out.
    ui_->TrackBar1->setValue(255);
    ui_->TrackBar2->setValue(0);
    ui_->TrackBar3->setValue(0);
    ui_->TrackBar4->setValue(1);
    // The pulse label states the length the slider's position stands for, as its handler would.
    ui_->Label1->setText(laser::pulseText(ui_->TrackBar1->value()));
    ui_->Label2->setText(laser::coarseText(0));
    ui_->Label3->setText(laser::mediumText(0));
    ui_->Label4->setText(laser::fineText(1));
    DelayTotal = 35;
    DelayFine = 35;
    DelayMedium = 0;
    DelayCoarse = 0;
    ui_->Label5->setText(laser::delayText(DelayTotal));
    setWindowTitle(tr("  Nocta Лазер"));
}

// Every range lies within 0..255, so the parameter is the position itself.
void TForm5::TrackBar1Change(int position) {
    pending_.set(cmd::cmdLaserPulseWidth, static_cast<std::uint8_t>(position));
    ui_->Label1->setText(laser::pulseText(position));
}

void TForm5::TrackBar2Change(int position) {
    pending_.set(cmd::cmdLaserDelayCoarse, static_cast<std::uint8_t>(position));
    DelayCoarse = laser::coarseNs(position);
    ui_->Label2->setText(laser::coarseText(position));
    showDelayTotal();
}

void TForm5::TrackBar3Change(int position) {
    pending_.set(cmd::cmdLaserDelayMedium, static_cast<std::uint8_t>(position));
    DelayMedium = laser::mediumNs(position);
    ui_->Label3->setText(laser::mediumText(position));
    showDelayTotal();
}

void TForm5::TrackBar4Change(int position) {
    pending_.set(cmd::cmdLaserDelayFine, static_cast<std::uint8_t>(position));
    DelayFine = laser::fineNs(position);
    ui_->Label4->setText(laser::fineText(position));
    showDelayTotal();
}

void TForm5::showDelayTotal() {
    DelayTotal = DelayFine + DelayMedium + DelayCoarse;
    ui_->Label5->setText(laser::delayText(DelayTotal));
}

}  // namespace nocta
