// The language entry of the main window's context menu. Its title and the names of the two
// languages are the same in both, so that an operator who cannot read the current one finds it;
// the choice is written to [Setup] Language of Nocta.ini and applies from the next start.
#include "panels/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMessageBox>

namespace nocta {

void TForm1::createLanguageMenu() {
    checkedLanguage_ = services_.language;
    auto* menu = new QMenu(QStringLiteral("Язык / Language"), this);
    menu->menuAction()->setObjectName(QStringLiteral("languageMenu"));
    auto* group = new QActionGroup(menu);
    const std::pair<QString, QString> languages[] = {
        {QStringLiteral("ru"), QStringLiteral("Русский")},
        {QStringLiteral("en"), QStringLiteral("English")},
    };
    for (const auto& [code, name] : languages) {
        QAction* action = menu->addAction(name);
        action->setObjectName(QStringLiteral("language_") + code);
        action->setCheckable(true);
        action->setChecked(code == checkedLanguage_);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, code] { chooseLanguage(code); });
    }
    addAction(menu->menuAction());
}

void TForm1::chooseLanguage(const QString& language) {
    if (language == checkedLanguage_) {
        return;
    }
    QString error;
    if (!IniFile || !IniFile->saveLanguage(language, error)) {
        // The check goes back to the language that stays.
        if (auto* previous = findChild<QAction*>(QStringLiteral("language_") + checkedLanguage_)) {
            previous->setChecked(true);
        }
        QMessageBox::warning(this, tr("Ошибка"),
                             tr("Не могу записать язык в Nocta.ini:\n%1").arg(error));
        return;
    }
    checkedLanguage_ = language;
    QMessageBox::information(this, QStringLiteral("  Nocta"),
                             QStringLiteral("Язык сменится при следующем запуске программы.\n"
                                            "The language changes at the next start of the "
                                            "program."));
}

}  // namespace nocta
