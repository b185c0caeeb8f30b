// Addressed mode and the camera-address controls.
#include "panels/main_window.h"

#include "protocol/command_codes.h"
#include "ui_form1.h"

namespace nocta {

namespace {
constexpr int kClientHeightAddressed = 526;
constexpr int kClientHeightPlain = 422;
}  // namespace

void TForm1::CheckBox3Click(bool checked) {
    if (checked) {
        resize(width(), kClientHeightAddressed);
        ui_->GroupBox4->show();
        pending().set(cmd::cmdAddressModeOn, 1);
    } else {
        ui_->GroupBox4->hide();
        resize(width(), kClientHeightPlain);
        pending().set(cmd::cmdAddressModeOff, 1);
    }
}

void TForm1::Button3Click() {
    pending().set(cmd::cmdFindAddress, 1);
}

void TForm1::Button4Click() {
    pending().set(cmd::cmdSetAddress, spinValue(*ui_->SpinEdit2));
}

// Frames are numbered per address: a new address starts the numbering again.
void TForm1::SpinEdit1Change() {
    frameCounter_ = 0;
    updateAddressTooltip();
}

}  // namespace nocta
