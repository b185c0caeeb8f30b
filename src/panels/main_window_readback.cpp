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

// Each control runs its own handler as it moves; the pended commands are dropped afterwards.
void TForm1::applySettings(const CameraSettings& s) {
    for (const SettingControl& c : settingControls_) {
        if (const auto v = replyValue(settingInfo(c.setting), s)) {
            for (const auto& move : controlMoves(c, *v)) {
                move();
            }
        }
    }
}

}  // namespace nocta
