/*
 * Picks the panel's language and installs the one translator it needs. chooseLanguage only
 * decides; installLanguage then loads Qt's Russian texts or the panel's English ones and hands the
 * translator to the application. A failed load is reported and returned as false, not treated as
 * fatal.
 */
#include "app/qt_translation.h"

#include "app/program_options.h"
#include "config/ini_setup_store.h"
#include "texts/message_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <memory>

namespace nocta {

namespace {

// The application owns each translator it takes.
bool install(QCoreApplication& app, std::unique_ptr<QTranslator> translator) {
    // Ownership passes only after success: on failure the unique_ptr still holds the translator
    // and deletes it.
    if (!QCoreApplication::installTranslator(translator.get())) {
        return false;
    }
    translator.release()->setParent(&app);
    return true;
}

bool installQtRussian(QCoreApplication& app) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto translator = std::make_unique<QTranslator>();
    // The locale lets Qt try qtbase_ru_RU before the shorter qtbase_ru. The translator is moved
    // from only once a load has succeeded.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"), folder) ||
        !install(app, std::move(translator))) {
        std::fprintf(stderr,
                     "nocta: Qt's Russian texts (qtbase_ru.qm) not found in %s: Qt's own "
                     "dialogs speak English (Debian package qt6-translations-l10n)\n",
                     qPrintable(folder));
        return false;
    }
    return true;
}

bool installPanelEnglish(QCoreApplication& app) {
    const QString file = QStringLiteral(":/i18n/nocta_en.qm");
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(file) || !install(app, std::move(translator))) {
        std::fprintf(stderr,
                     "nocta: the English texts (%s) did not load: the windows stay Russian\n",
                     qPrintable(file));
        return false;
    }
    return true;
}

}  // namespace

bool installLanguage(QCoreApplication& app, const QString& language) {
    messagesInPanelLanguage(true);
    // Qt's own texts are English already.
    return language == QLatin1String("en") ? installPanelEnglish(app) : installQtRussian(app);
}

QString chooseLanguage(const QString& option) {
    // The option was checked when the command line was read, so it is not checked again.
    if (!option.isEmpty()) {
        return option;
    }
    // The lookup uses the current directory, so the chosen folder has to be entered first.
    const QString fromFile = languageIn(QDir::current().filePath(QStringLiteral("Nocta.ini")));
    if (isPanelLanguage(fromFile)) {
        return fromFile;
    }
    // An empty value falls back to Russian silently; only a wrong one is reported.
    if (!fromFile.isEmpty()) {
        std::fprintf(stderr,
                     "nocta: Nocta.ini: [Setup] Language=%s is neither ru nor en: Russian\n",
                     qPrintable(fromFile));
    }
    return QStringLiteral("ru");
}

}  // namespace nocta
