/*
 * Ties each camera setting to the widgets that show it, so that other code can read and move them
 * without knowing the form. settingControls() builds the table, controlValue() turns a control's
 * state into a value, and controlMoves() turns a value into steps that would bring the control
 * there. Both directions tell the kinds apart in the same order: a slider first, then a switch,
 * then a choice. The widgets belong to the form and must outlive both the table and the steps.
 */
#include "panels/setting_controls.h"

#include "ui_form1.h"

namespace nocta {

std::vector<SettingControl> settingControls(const Ui::TForm1& u) {
    const auto slider = [](Setting s, QSlider* control, QLabel* label) {
        SettingControl c{};
        c.setting = s;
        c.slider = control;
        c.label = label;
        return c;
    };
    const auto buttons = [](Setting s, std::vector<QAbstractButton*> list) {
        SettingControl c{};
        c.setting = s;
        c.buttons = std::move(list);
        return c;
    };
    const auto night = [&slider](Setting s, QAbstractButton* automatic, QSlider* control,
                                 QLabel* label) {
        SettingControl c = slider(s, control, label);
        c.automatic = automatic;
        return c;
    };
    return {
        slider(Setting::exposure, u.TrackBar6, u.Label10),
        slider(Setting::gain, u.TrackBar1, u.Label3),
        slider(Setting::blackLevel, u.TrackBar2, u.Label4),
        buttons(Setting::gamma, {u.RadioButton2, u.RadioButton8, u.RadioButton1}),
        slider(Setting::sharpness, u.TrackBar7, u.Label11),
        buttons(Setting::videoTest, {u.CheckBox21}),
        buttons(Setting::contrast, {u.CheckBox23}),
        buttons(Setting::blc, {u.CheckBox24}),
        buttons(Setting::interlacing, {u.CheckBox25}),
        buttons(Setting::titles, {u.RadioButton5, u.RadioButton3, u.RadioButton4}),
        night(Setting::nightFields, u.CheckBox2, u.TrackBar9, u.Label13),
        night(Setting::nightPixels, u.CheckBox5, u.TrackBar3, u.Label1),
        night(Setting::nightLines, u.CheckBox6, u.TrackBar4, u.Label2),
    };
}

SettingValue controlValue(const SettingControl& c) {
    if (c.slider) {
        // A plain slider has no automatic box, so its flag is false.
        return {c.slider->value(), c.automatic && c.automatic->isChecked()};
    }
    if (settingInfo(c.setting).kind == SettingKind::Switch) {
        return {c.buttons.front()->isChecked() ? 1 : 0, false};
    }
    for (std::size_t i = 0; i < c.buttons.size(); ++i) {
        if (c.buttons[i]->isChecked()) {
            return {static_cast<int>(i), false};
        }
    }
    return {};  // none chosen yet: the first word, as the camera starts
}

// Nothing moves until the returned functions are run. They hold copies of the widget pointers and
// of the target, so `c` and `v` need not live on.
std::vector<std::function<void()>> controlMoves(const SettingControl& c, SettingValue v) {
    std::vector<std::function<void()>> moves;
    if (c.automatic) {
        moves.emplace_back([box = c.automatic, on = v.automatic] { box->setChecked(on); });
    }
    if (c.slider) {
        moves.emplace_back([s = c.slider, p = v.position] { s->setValue(p); });
    } else if (settingInfo(c.setting).kind == SettingKind::Switch) {
        moves.emplace_back([b = c.buttons.front(), on = v.position != 0] { b->setChecked(on); });
    } else {
        moves.emplace_back(
            [b = c.buttons.at(static_cast<std::size_t>(v.position))] { b->setChecked(true); });
    }
    return moves;
}

}  // namespace nocta
