// nocta-dialog-shots OUTDIR: Qt's own dialogs as the operator sees them, in Russian like the
// panel: the whole screen with the viewer's "Сохранить как…" open after a download. Run it under
// a real X server of the size to check, e.g.
//   xvfb-run -a -s "-screen 0 1280x720x24" nocta-dialog-shots OUTDIR
#include "app/program_windows.h"
#include "app/qt_translation.h"
#include "support/camera_rig.h"
#include "support/wait.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: nocta-dialog-shots OUTDIR\n");
        return 2;
    }
    // NOCTA_SHOTS_LANGUAGE=en: the English panel (Russian by default, as the program starts).
    nocta::installLanguage(app,
                           nocta::chooseLanguage(qEnvironmentVariable("NOCTA_SHOTS_LANGUAGE")));
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);

    nocta::test::CameraRig rig;
    if (!rig.start("[Setup]\nPort=COM1\nSpeed=9600\nRS485=0\n")) {
        return 1;
    }
    nocta::NoctaWindows windows(nocta::defaultServices());
    auto& main = windows.form1;
    main.show();
    if (!nocta::test::waitForStartupReadback(main)) {
        return 1;
    }
    auto* status = main.findChild<QLabel*>("COMLabel");
    main.findChild<QPushButton*>("Button5")->click();
    if (!nocta::test::waitUntil([&] { return status->text().startsWith(" Speed="); }, 30000)) {
        std::fprintf(stderr, "no download: %s\n", qPrintable(status->text()));
        return 1;
    }

    QAction* saveAs = nullptr;
    for (QAction* action : windows.form3->findChildren<QAction*>()) {
        if (action->text() == nocta::TForm3::tr("Сохранить как…")) {
            saveAs = action;
        }
    }
    if (saveAs == nullptr) {
        std::fprintf(stderr, "the viewer has no \"Сохранить как…\"\n");
        return 1;
    }
    bool ok = false;
    QTimer grabber;
    QObject::connect(&grabber, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        grabber.stop();
        // Let it lay itself out and paint before the screen is taken.
        nocta::test::waitUntil([] { return false; }, 500);
        const QString path = out + "/viewer-save-dialog.png";
        ok = QGuiApplication::primaryScreen()->grabWindow(0).save(path);
        std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
        dialog->reject();
    });
    grabber.start(50);
    windows.form3->activateWindow();
    saveAs->trigger();
    return ok ? 0 : 1;
}
