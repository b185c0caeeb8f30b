// Picture controls: each pends one command and writes the label beside its slider.
#include "panels/main_window.h"

#include "protocol/command_codes.h"
#include "protocol/value_labels.h"
#include "ui_form1.h"

namespace nocta {

namespace {
std::uint8_t byte(int position) {
    return static_cast<std::uint8_t>(position);
}
}  // namespace

void TForm1::TrackBar6Change(int position) {
    pending().set(cmd::cmdExposure, byte(position));
    ui_->Label10->setText(labels::exposure(position));
}

void TForm1::TrackBar1Change(int position) {
    // The slider's minimum, 9, is automatic gain, which the camera knows as 0.
    pending().set(cmd::cmdGain, position <= ui_->TrackBar1->minimum() ? 0 : byte(position));
    ui_->Label3->setText(labels::gain(position));
}

void TForm1::TrackBar2Change(int position) {
    pending().set(cmd::cmdBlackLevel, byte(position));
    ui_->Label4->setText(QString::number(position));
}

void TForm1::TrackBar7Change(int position) {
    pending().set(cmd::cmdSharpness, byte(position));
    ui_->Label11->setText(labels::sharpness(position));
}

void TForm1::RadioButton2Click() {
    pending().set(cmd::cmdGamma045, 1);
}
void TForm1::RadioButton8Click() {
    pending().set(cmd::cmdGamma07, 1);
}
void TForm1::RadioButton1Click() {
    pending().set(cmd::cmdGamma1, 1);
}

void TForm1::CheckBox21Click(bool checked) {
    pending().setCode(checked ? cmd::cmdVideoTestOn : cmd::cmdVideoTestOff);
}

void TForm1::CheckBox23Click(bool checked) {
    pending().setCode(checked ? cmd::cmdContrastOn : cmd::cmdContrastOff);
}

void TForm1::CheckBox24Click(bool checked) {
    pending().set(checked ? cmd::cmdBlcOn : cmd::cmdBlcOff, 1);
}

void TForm1::CheckBox25Click(bool checked) {
    pending().setCode(checked ? cmd::cmdInterlaceOn : cmd::cmdInterlaceOff);
}

void TForm1::RadioButton5Click() {
    pending().setCode(cmd::cmdTitlesAuto);
}
void TForm1::RadioButton3Click() {
    pending().setCode(cmd::cmdTitlesOn);
}
void TForm1::RadioButton4Click() {
    pending().setCode(cmd::cmdTitlesOff);
}

}  // namespace nocta
