#include "app/program_options.h"
#include "app/program_windows.h"
#include "app/qt_translation.h"
#include "traffic/traffic_log.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char** argv) {
    const nocta::ProgramOptions options = nocta::readProgramOptions(argc, argv);
    if (const auto status = nocta::answerWithoutWindows(options)) {
        return *status;
    }
    QApplication app(argc, argv);
    QString folder;
    const bool entered = nocta::enterDirectory(options.directory, folder);
    // Nocta.ini, which may name the language, is in the folder entered.
    const QString language = entered                      ? nocta::chooseLanguage(options.language)
                             : options.language.isEmpty() ? QStringLiteral("ru")
                                                          : options.language;
    nocta::installLanguage(app, language);
    if (!entered) {
        std::fprintf(stderr, "nocta: cannot make or enter the folder %s\n", qPrintable(folder));
        QMessageBox::critical(nullptr, QCoreApplication::translate("nocta::main", "Ошибка"),
                              QCoreApplication::translate(
                                  "nocta::main", "Не могу создать папку %1 или перейти в неё.")
                                  .arg(QDir::toNativeSeparators(folder)));
        return 1;
    }
    // Every byte of the line, from the start; NOCTA_TRAFFIC_LOG=path copies it to a file too,
    // headed by the port the main window starts on (so the copy begins once it exists).
    nocta::TrafficLog log;
    nocta::MainWindowServices services = nocta::defaultServices(&log);
    services.language = language;
    // The panels are made once the main window is on its way to the screen.
    nocta::NoctaWindows windows(std::move(services), nocta::NoctaWindows::Panels::AfterMainWindow);
    if (const QString path = nocta::trafficLogPathFromEnvironment(); !path.isEmpty()) {
        QString error;
        if (!log.copyToFile(path, error)) {
            std::fprintf(stderr, "nocta: traffic log not copied to a file: %s\n",
                         qPrintable(error));
            log.note(QStringLiteral("no copy to a file: ") + error);
        }
    }
    // Closing the main window ends the program even while panels are open.
    QObject::connect(&windows.form1, &nocta::TForm1::closed, &app, &QCoreApplication::quit);
    windows.form1.show();
    return app.exec();
}
