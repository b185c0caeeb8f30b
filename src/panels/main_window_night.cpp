// Night mode, the freeze button and the automatic-stop switch.
#include "panels/main_window.h"

#include "panels/timers.h"
#include "protocol/command_codes.h"
#include "protocol/value_labels.h"
#include "ui_form1.h"

namespace nocta {

namespace {
constexpr int kFieldsMax = 12;
constexpr int kFieldsAutoMax = 8;
const QString kFreezeCaption = QStringLiteral("Стоп кадр");
const QString kFreezeAutoCaption = QStringLiteral("Стоп кадр авто");
const QString kLiveCaption = QStringLiteral("Старт кадр");
}  // namespace

void TForm1::TrackBar9Change(int position) {
    ui_->Label13->setText(labels::nightFields(position));
    pending().set(cmd::cmdNightFields, labels::nightParam(position, ui_->CheckBox2->isChecked()));
}

void TForm1::CheckBox2Click(bool checked) {
    // Lowering the maximum below the position moves the slider, which runs its own handler first.
    ui_->TrackBar9->setMaximum(checked ? kFieldsAutoMax : kFieldsMax);
    pending().set(cmd::cmdNightFields, labels::nightParam(ui_->TrackBar9->value(), checked));
}

void TForm1::TrackBar3Change(int position) {
    pending().set(cmd::cmdNightPixels, labels::nightParam(position, ui_->CheckBox5->isChecked()));
    ui_->Label1->setText(labels::nightStage(position));
}

void TForm1::CheckBox5Click(bool checked) {
    pending().set(cmd::cmdNightPixels, labels::nightParam(ui_->TrackBar3->value(), checked));
}

void TForm1::TrackBar4Change(int position) {
    pending().set(cmd::cmdNightLines, labels::nightParam(position, ui_->CheckBox6->isChecked()));
    ui_->Label2->setText(labels::nightStage(position));
}

void TForm1::CheckBox6Click(bool checked) {
    pending().set(cmd::cmdNightLines, labels::nightParam(ui_->TrackBar4->value(), checked));
}

void TForm1::Button6Click() {
    auto& button = *ui_->Button6;
    if (freezeNext_) {
        button.setText(kLiveCaption);
        pending().set(cmd::cmdFreeze, 1);
        freezeNext_ = false;
    } else {
        button.setText(ui_->CheckBox4->isChecked() ? kFreezeAutoCaption : kFreezeCaption);
        pending().set(cmd::cmdLive, 1);
        freezeNext_ = true;
    }
    // The next tick follows at once; it sets the running interval back itself.
    setTimerInterval(*OutTimer, 1);
}

void TForm1::CheckBox4Click(bool checked) {
    QWidget* panel = panels_.autoStop;
    if (checked) {
        if (panel && !panel->isVisible()) {
            panel->show();
        }
        ui_->Button6->setText(kFreezeAutoCaption);
    } else {
        if (panel && panel->isVisible()) {
            panel->hide();
        }
        pending().set(cmd::cmdAutoStopThreshold, 0);
        ui_->Button6->setText(kFreezeCaption);
    }
}

}  // namespace nocta
