// Picture controls: each pends its setting's command and writes the label beside its slider.
#include "panels/main_window.h"

#include "ui_form1.h"

#include <algorithm>

namespace nocta {

// The search result is dereferenced unchecked: each setting passed in must have an entry in
// settingControls_.
const SettingControl& TForm1::controlOf(Setting setting) const {
    return *std::find_if(settingControls_.begin(), settingControls_.end(),
                         [setting](const SettingControl& c) { return c.setting == setting; });
}

// The handlers end here, and the command is only pended, never sent directly. The readback relies
// on that: it moves the controls, which pend through here, and resetToIdle() then drops the
// result.
void TForm1::pendSetting(Setting setting, SettingValue v) {
    const PendingWrite w = settingCommand(settingInfo(setting), v);
    if (w.param) {
        pending().set(w.code, *w.param);
    } else {
        // A command without a parameter is pended by its code alone.
        pending().setCode(w.code);
    }
    const SettingControl& c = controlOf(setting);
    // A setting may have no label; its command is pended all the same.
    if (c.label) {
        c.label->setText(settingLabel(settingInfo(setting), v));
    }
}

void TForm1::showSettingTexts() {
    for (const SettingControl& c : settingControls_) {
        const SettingInfo& info = settingInfo(c.setting);
        if (c.label) {
            c.label->setText(settingLabel(info, controlValue(c)));
        }
        if (info.kind == SettingKind::Choice) {
            for (std::size_t i = 0; i < c.buttons.size(); ++i) {
                c.buttons[i]->setText(settingText(info, {static_cast<int>(i), false}));
            }
        }
    }
}

void TForm1::pendChoice(Setting setting, const QAbstractButton& chosen) {
    const auto& buttons = controlOf(setting).buttons;
    // The value is the button's place in the list, so the third button gives 2. Reordering the
    // list changes the value pended, and a button missing from it would yield the list's size.
    const auto at = std::find(buttons.begin(), buttons.end(), &chosen);
    pendSetting(setting, {static_cast<int>(at - buttons.begin()), false});
}

void TForm1::TrackBar6Change(int position) {
    pendSetting(Setting::exposure, {position, false});
}

void TForm1::TrackBar1Change(int position) {
    // The slider's low end is automatic gain, which the camera knows as 0.
    pendSetting(Setting::gain, {position, false});
}

void TForm1::TrackBar2Change(int position) {
    pendSetting(Setting::blackLevel, {position, false});
}

void TForm1::TrackBar7Change(int position) {
    pendSetting(Setting::sharpness, {position, false});
}

void TForm1::RadioButton2Click() {
    pendChoice(Setting::gamma, *ui_->RadioButton2);
}
void TForm1::RadioButton8Click() {
    pendChoice(Setting::gamma, *ui_->RadioButton8);
}
void TForm1::RadioButton1Click() {
    pendChoice(Setting::gamma, *ui_->RadioButton1);
}

void TForm1::CheckBox21Click(bool checked) {
    // A plain switch is passed as position 1 or 0; the second member carries a check box only for
    // settings that pair one with a slider.
    pendSetting(Setting::videoTest, {checked ? 1 : 0, false});
}

void TForm1::CheckBox23Click(bool checked) {
    pendSetting(Setting::contrast, {checked ? 1 : 0, false});
}

void TForm1::CheckBox24Click(bool checked) {
    pendSetting(Setting::blc, {checked ? 1 : 0, false});
}

void TForm1::CheckBox25Click(bool checked) {
    pendSetting(Setting::interlacing, {checked ? 1 : 0, false});
}

void TForm1::RadioButton5Click() {
    pendChoice(Setting::titles, *ui_->RadioButton5);
}
void TForm1::RadioButton3Click() {
    pendChoice(Setting::titles, *ui_->RadioButton3);
}
void TForm1::RadioButton4Click() {
    pendChoice(Setting::titles, *ui_->RadioButton4);
}

}  // namespace nocta
