// Settings profiles: the controls as they stand into a file, and a file's values back into the
// controls, each control moved as the operator would move it and its command sent by the send
// cycle like any other.
#include "panels/main_window.h"

#include "config/profile_file.h"
#include "files/atomic_file.h"
#include "ui_form1.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace nocta {

namespace {

const QString kCaption = QStringLiteral("  Nocta");
const char* const kFilter =
    QT_TRANSLATE_NOOP("nocta::TForm1", "Профили настроек (*.json);;Все файлы (*)");

// A file dialog of the panel's own, so that it looks the same on every desktop.
QString chooseFile(QWidget* parent, const QString& dir, QFileDialog::AcceptMode mode,
                   const char* name) {
    QFileDialog dialog(parent, kCaption, dir, TForm1::tr(kFilter));
    dialog.setObjectName(QString::fromLatin1(name));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    if (mode == QFileDialog::AcceptSave) {
        dialog.setDefaultSuffix(QStringLiteral("json"));
        dialog.setLabelText(QFileDialog::Accept, TForm1::tr("Сохранить"));
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setLabelText(QFileDialog::Accept, TForm1::tr("Применить"));
    }
    dialog.setLabelText(QFileDialog::Reject, TForm1::tr("Отмена"));
    dialog.setLabelText(QFileDialog::LookIn, TForm1::tr("Папка:"));
    dialog.setLabelText(QFileDialog::FileName, TForm1::tr("Файл:"));
    dialog.setLabelText(QFileDialog::FileType, TForm1::tr("Тип:"));
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles().value(0);
}

}  // namespace

SettingsProfile TForm1::profileFromControls() const {
    SettingsProfile p;
    for (const SettingControl& c : settingControls_) {
        setProfileValue(settingInfo(c.setting), p, controlValue(c));
    }
    return p;
}

void TForm1::SaveProfile() {
    const QString path = chooseFile(this, AppDir, QFileDialog::AcceptSave, "profileSaveDialog");
    if (path.isEmpty()) {
        return;
    }
    QString error;
    if (!writeWholeFile(path, profileToJson(profileFromControls()), LinkRule::Replace, error)) {
        QMessageBox::warning(
            this, tr("Ошибка"),
            tr("Не могу записать профиль %1:\n%2").arg(QDir::toNativeSeparators(path), error));
    }
}

void TForm1::ApplyProfile() {
    const QString path = chooseFile(this, AppDir, QFileDialog::AcceptOpen, "profileApplyDialog");
    if (path.isEmpty()) {
        return;
    }
    const auto loaded = loadProfileFile(path);
    if (const auto* problem = std::get_if<ProfileFileProblem>(&loaded)) {
        using Kind = ProfileFileProblem::Kind;
        QMessageBox::warning(
            this, tr("Ошибка"),
            problem->kind == Kind::Refused
                ? tr("Профиль %1 не применён: %2.\nНичего не отправлено.")
                      .arg(QDir::toNativeSeparators(path), problem->text)
                : tr("Не могу прочитать профиль %1:\n%2")
                      .arg(QDir::toNativeSeparators(path),
                           problem->kind == Kind::Missing ? tr("файла нет") : problem->text));
        return;
    }
    queueProfileMoves(std::get<SettingsProfile>(loaded));
    advanceProfile();
}

// The controls in the settings' order, each moved as the operator would move it.
void TForm1::queueProfileMoves(const SettingsProfile& p) {
    profileMoves_.clear();
    for (const SettingControl& c : settingControls_) {
        if (const auto v = profileValue(settingInfo(c.setting), p)) {
            for (auto& move : controlMoves(c, *v)) {
                profileMoves_.push_back(std::move(move));
            }
        }
    }
}

void TForm1::advanceProfile() {
    // The send cycle has one slot: a control moved before the last one's command went out would
    // overwrite it. A move that pends nothing new (the control stood there already) costs no
    // tick.
    while (!profileMoves_.empty() && !pending().differsFromSent()) {
        const auto move = std::move(profileMoves_.front());
        profileMoves_.pop_front();
        move();
    }
}

}  // namespace nocta
