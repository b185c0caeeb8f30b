// Night mode, the freeze button and the automatic-stop switch.
#include "panels/main_window.h"

#include "panels/timers.h"
#include "protocol/command_codes.h"
#include "ui_form1.h"

namespace nocta {

namespace {
// QT_TRANSLATE_NOOP only marks a caption for translation; the lookup happens in tr() when a
// handler sets the button text.
const char* const kFreezeCaption = QT_TRANSLATE_NOOP("nocta::TForm1", "Стоп кадр");
const char* const kFreezeAutoCaption = QT_TRANSLATE_NOOP("nocta::TForm1", "Стоп кадр авто");
const char* const kLiveCaption = QT_TRANSLATE_NOOP("nocta::TForm1", "Старт кадр");
}  // namespace

// The slider and its check box make up one setting, so either handler pends both values: with the
// box ticked, moving to 5 pends {5, true}.
void TForm1::TrackBar9Change(int position) {
    pendSetting(Setting::nightFields, {position, ui_->CheckBox2->isChecked()});
}

void TForm1::CheckBox2Click(bool checked) {
    // Lowering the maximum below the position moves the slider, which runs its own handler first.
    ui_->TrackBar9->setMaximum(positionRange(settingInfo(Setting::nightFields), checked).high);
    // Read after setMaximum, so the position pended is the one clamped to the new range.
    pendSetting(Setting::nightFields, {ui_->TrackBar9->value(), checked});
}

void TForm1::TrackBar3Change(int position) {
    pendSetting(Setting::nightPixels, {position, ui_->CheckBox5->isChecked()});
}

void TForm1::CheckBox5Click(bool checked) {
    pendSetting(Setting::nightPixels, {ui_->TrackBar3->value(), checked});
}

void TForm1::TrackBar4Change(int position) {
    pendSetting(Setting::nightLines, {position, ui_->CheckBox6->isChecked()});
}

void TForm1::CheckBox6Click(bool checked) {
    pendSetting(Setting::nightLines, {ui_->TrackBar4->value(), checked});
}

// freezeNext_ holds what the next press does: true pends cmdFreeze and shows the live caption,
// false pends cmdLive and brings back a freeze caption.
void TForm1::Button6Click() {
    auto& button = *ui_->Button6;
    if (freezeNext_) {
        button.setText(tr(kLiveCaption));
        pending().set(cmd::cmdFreeze, 1);
        freezeNext_ = false;
    } else {
        button.setText(ui_->CheckBox4->isChecked() ? tr(kFreezeAutoCaption) : tr(kFreezeCaption));
        pending().set(cmd::cmdLive, 1);
        freezeNext_ = true;
    }
    // The next tick follows at once; it sets the running interval back itself.
    setTimerInterval(*OutTimer, 1);
}

void TForm1::CheckBox4Click(bool checked) {
    QWidget* panel = panels_.autoStop;
    if (checked) {
        // The panel pointer may be null; the caption and the command below do not depend on it.
        if (panel && !panel->isVisible()) {
            panel->show();
        }
        ui_->Button6->setText(tr(kFreezeAutoCaption));
    } else {
        if (panel && panel->isVisible()) {
            panel->hide();
        }
        // Only switching off pends a command here, with 0 as the threshold; ticking the box just
        // changes the window.
        pending().set(cmd::cmdAutoStopThreshold, 0);
        ui_->Button6->setText(tr(kFreezeCaption));
    }
}

}  // namespace nocta
