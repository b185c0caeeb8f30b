// The settings readback: the camera's settings into the controls, nothing sent back.
#include "panels/main_window.h"

#include "panels/timers.h"
#include "ui_form1.h"

#include <QTimer>

namespace nocta {

void TForm1::Button1Click() {
    if (const auto line = beginAt(*ui_->Button1)) {
        ReadSettings(line);
    }
}

void TForm1::ReadSettings(const LineSession::Running& line) {
    if (!line) {
        return;
    }
    OutTimer->stop();
    const ReadbackResult result = session_.readSettings(line, addressing());
    if (result.portClosed) {
        arm(*Timer2);  // one more open attempt; the window is left as it is
    } else if (!result.settings) {
        setStatus(QStringLiteral("Not Receive"), kRed);
    } else {
        setStatus(QStringLiteral("Port opened"), kGreen);
    }
    showSettings(result.settings);
    OutTimer->start();
}

void TForm1::showSettings(const std::optional<CameraSettings>& s) {
    // The controls now show the camera: the rest of a profile being applied is dropped.
    profileMoves_.clear();
    if (s) {
        applySettings(*s);
    }
    // The controls just moved pended their commands; none of them goes out.
    pending().resetToIdle();
}

// The order matters: each control runs its own handler when its value changes, and the fields
// box sets the slider's maximum before the slider is set.
void TForm1::applySettings(const CameraSettings& s) {
    auto& u = *ui_;
    u.TrackBar6->setValue(s.exposure);
    switch (s.gamma) {
        case Gamma::g07:
            u.RadioButton8->setChecked(true);
            break;
        case Gamma::g1:
            u.RadioButton1->setChecked(true);
            break;
        case Gamma::g045:
            u.RadioButton2->setChecked(true);
            break;
    }
    u.TrackBar7->setValue(s.sharpness);
    u.TrackBar1->setValue(s.gain);
    u.CheckBox23->setChecked(s.contrast);
    u.CheckBox24->setChecked(s.blc);
    switch (s.titles) {
        case Titles::Auto:
            u.RadioButton5->setChecked(true);
            break;
        case Titles::On:
            u.RadioButton3->setChecked(true);
            break;
        case Titles::Off:
            u.RadioButton4->setChecked(true);
            break;
    }
    u.CheckBox2->setChecked(s.fields.automatic);
    u.TrackBar9->setValue(s.fields.position);
    u.CheckBox5->setChecked(s.pixels.automatic);
    u.TrackBar3->setValue(s.pixels.position);
    u.CheckBox6->setChecked(s.lines.automatic);
    u.TrackBar4->setValue(s.lines.position);
}

}  // namespace nocta
