#include "app/program_windows.h"
#include "traffic/traffic_log.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Every byte of the line, from the start; NOCTA_TRAFFIC_LOG=path copies it to a file too,
    // headed by the port the main window starts on (so the copy begins once it exists).
    nocta::TrafficLog log;
    nocta::NoctaWindows windows(nocta::defaultServices(&log));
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
