#include "app/program_windows.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    nocta::NoctaWindows windows(nocta::defaultServices());
    // Closing the main window ends the program even while panels are open.
    QObject::connect(&windows.form1, &nocta::TForm1::closed, &app, &QCoreApplication::quit);
    windows.form1.show();
    return app.exec();
}
