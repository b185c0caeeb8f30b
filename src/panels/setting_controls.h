#pragma once

#include "protocol/settings_table.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSlider>

#include <functional>
#include <vector>

namespace Ui {
class TForm1;
}

namespace nocta {

// The main window's control for one camera setting: a slider (with the label beside it), a
// night stage's automatic box and slider, a switch's box, or a choice's buttons in the order of
// its words.
struct SettingControl {
    Setting setting;
    QSlider* slider = nullptr;
    QLabel* label = nullptr;
    QAbstractButton* automatic = nullptr;
    std::vector<QAbstractButton*> buttons;
};

// Every setting's control, in the settings' order.
std::vector<SettingControl> settingControls(const Ui::TForm1& u);

// The value the control stands at.
SettingValue controlValue(const SettingControl& c);
// The operator's moves that bring the control to `v`, in order: a night stage's automatic box
// before its slider, so that the slider's maximum is already the right one. Each move runs the
// control's own handler, as a hand would.
std::vector<std::function<void()>> controlMoves(const SettingControl& c, SettingValue v);

}  // namespace nocta
