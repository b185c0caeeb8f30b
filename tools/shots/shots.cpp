// nocta-shots OUTDIR: the five windows as an operator sees them after start-up against the
// virtual camera, and the main window after a failed download and the good one after it, saved
// as PNG files for checking by eye (run with QT_QPA_PLATFORM=offscreen, or on an X server).
#include "app/program_windows.h"
#include "app/qt_translation.h"
#include "support/camera_rig.h"
#include "support/wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <cstdio>

namespace {

bool save(QWidget& window, const QString& path) {
    const bool ok = window.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // NOCTA_SHOTS_LANGUAGE=en: the English panel (Russian by default, as the program starts).
    nocta::installLanguage(app,
                           nocta::chooseLanguage(qEnvironmentVariable("NOCTA_SHOTS_LANGUAGE")));
    if (argc != 2) {
        std::fprintf(stderr, "usage: nocta-shots OUTDIR\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);

    nocta::test::CameraRig rig;
    if (!rig.start()) {
        return 1;
    }

    nocta::NoctaWindows windows(nocta::defaultServices());
    auto& main = windows.form1;
    main.show();
    if (!nocta::test::waitForStartupReadback(main)) {
        return 1;
    }
    // One command, so the status label shows the bytes sent.
    main.findChild<QSlider*>("TrackBar1")->setValue(255);
    nocta::test::waitUntil([&] { return !main.pending().differsFromSent(); });

    bool ok = save(main, out + "/form1.png");
    main.findChild<QCheckBox*>("CheckBox3")->setChecked(true);
    nocta::test::waitUntil([&] { return !main.pending().differsFromSent(); });
    ok = save(main, out + "/form1-address.png") && ok;
    for (QWidget* panel :
         {static_cast<QWidget*>(&*windows.form2), static_cast<QWidget*>(&*windows.form3),
          static_cast<QWidget*>(&*windows.form4), static_cast<QWidget*>(&*windows.form5)}) {
        panel->show();
    }
    QCoreApplication::processEvents();
    // The viewer after a download, and the status label that reports it.
    main.findChild<QPushButton*>("Button5")->click();
    QCoreApplication::processEvents();
    ok = save(main, out + "/form1-downloaded.png") && ok;
    ok = save(*windows.form2, out + "/form2.png") && ok;
    ok = save(*windows.form3, out + "/form3.png") && ok;
    ok = save(*windows.form4, out + "/form4.png") && ok;
    ok = save(*windows.form5, out + "/form5.png") && ok;

    // A frame that fails (one block sent again, then the camera falls silent after 20 rows),
    // and the good frame after it, whose labels are green again.
    nocta::camsim::FaultPlan faults;
    faults.badSum = nocta::camsim::BlockFault{2, false};
    faults.silenceAfterBlock = 5;
    rig.camera().setFaults(faults);
    main.findChild<QPushButton*>("Button5")->click();
    QCoreApplication::processEvents();
    ok = save(main, out + "/form1-download-failed.png") && ok;
    rig.camera().setFaults({});
    main.findChild<QPushButton*>("Button5")->click();
    QCoreApplication::processEvents();
    ok = save(main, out + "/form1-download-after-failure.png") && ok;
    return ok ? 0 : 1;
}
