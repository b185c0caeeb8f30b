#include "app/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <memory>

namespace nocta {

bool installQtRussian(QCoreApplication& app) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"), folder) ||
        !QCoreApplication::installTranslator(translator.get())) {
        std::fprintf(stderr,
                     "nocta: Qt's Russian texts (qtbase_ru.qm) not found in %s: Qt's own "
                     "dialogs speak English (Debian package qt6-translations-l10n)\n",
                     qPrintable(folder));
        return false;
    }
    translator.release()->setParent(&app);  // the application owns it from here
    return true;
}

}  // namespace nocta
