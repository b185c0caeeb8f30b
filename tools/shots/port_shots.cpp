// nocta-port-shots OUTDIR: the main window's context menu with the profile entries, the
// profile's file dialog, the port group's menu, the device dialog, the table of cameras a bus
// scan found and the main window after "Выбрать", the speed probe's progress and its result, as PNG
// files for checking by eye. Under a display server (Xvfb) each shot is the whole screen, so the
// menus are seen where they open over the window; under the offscreen platform, the window alone.
// The program's own windows against the virtual camera.
#include "app/program_windows.h"
#include "app/qt_translation.h"
#include "support/camera_rig.h"
#include "support/wait.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHelpEvent>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

QString outDir;
bool allWritten = true;

// The screen, or `window` where there is no screen to grab.
void shoot(QWidget* window, const QString& name) {
    // What was just shown or closed reaches the screen first.
    nocta::test::waitUntil([] { return false; }, 200);
    const QPixmap shot = QGuiApplication::platformName() == QLatin1String("offscreen")
                             ? window->grab()
                             : QGuiApplication::primaryScreen()->grabWindow(0);
    const QString path = outDir + QLatin1Char('/') + name;
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    allWritten = allWritten && ok;
}

// Runs `start` (which may block in a modal loop) while `whenShown` is asked every 50 ms until it
// returns true.
void whileShown(const std::function<void()>& start, const std::function<bool()>& whenShown) {
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, [&] {
        if (whenShown()) {
            hand.stop();
        }
    });
    hand.start(50);
    start();
    nocta::test::waitUntil([&] { return !hand.isActive(); }, 10000);
}

// A right click at `where` inside `widget`, as the operator opens its context menu.
void rightClick(QWidget* widget, QPoint where) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, where, widget->mapToGlobal(where));
    QApplication::sendEvent(widget, &event);
}

bool shootPopup(const QString& name) {
    QWidget* popup = QApplication::activePopupWidget();
    if (popup == nullptr) {
        return false;
    }
    shoot(popup, name);
    popup->close();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // NOCTA_SHOTS_LANGUAGE=en: the English panel (Russian by default, as the program starts).
    nocta::installLanguage(app,
                           nocta::chooseLanguage(qEnvironmentVariable("NOCTA_SHOTS_LANGUAGE")));
    if (argc != 2) {
        std::fprintf(stderr, "usage: nocta-port-shots OUTDIR\n");
        return 2;
    }
    outDir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(outDir);

    // Two cameras on the line, for the bus scan.
    nocta::test::CameraRig rig;
    if (!rig.start("[Setup]\nPort=COM1\nSpeed=9600\nRS485=0\n",
                   {.address = 3, .neighbours = {7}})) {
        return 1;
    }
    nocta::NoctaWindows windows(nocta::defaultServices(nullptr));
    auto& main = windows.form1;
    main.show();
    main.move(200, 60);
    if (!nocta::test::waitForStartupReadback(main)) {
        return 1;
    }

    whileShown(
        [&] {
            rightClick(&main, {250, 120});
        },
        [] { return shootPopup(QStringLiteral("profile-menu.png")); });

    whileShown([&] { main.findChild<QAction*>(QStringLiteral("profileApplyAction"))->trigger(); },
               [&] {
                   auto* dialog =
                       main.findChild<QFileDialog*>(QStringLiteral("profileApplyDialog"));
                   if (dialog == nullptr || !dialog->isVisible()) {
                       return false;
                   }
                   shoot(dialog, QStringLiteral("profile-apply-dialog.png"));
                   static_cast<QDialog*>(dialog)->reject();
                   return true;
               });

    auto* portGroup = main.findChild<QGroupBox*>(QStringLiteral("GroupBox3"));
    whileShown(
        [&] {
            rightClick(portGroup, {20, 20});
        },
        [] { return shootPopup(QStringLiteral("port-menu.png")); });

    whileShown([&] { portGroup->findChild<QAction*>(QStringLiteral("deviceAction"))->trigger(); },
               [&] {
                   auto* dialog = main.findChild<QDialog*>(QStringLiteral("portDeviceDialog"));
                   if (dialog == nullptr || !dialog->isVisible()) {
                       return false;
                   }
                   QCoreApplication::processEvents();
                   shoot(dialog, QStringLiteral("device-dialog.png"));
                   dialog->reject();
                   return true;
               });

    // The bus scan's table, with a name given before to each camera of this line.
    {
        QFile names(rig.path(QStringLiteral("Nocta-names.json")));
        if (!names.open(QIODevice::WriteOnly) ||
            names.write(QStringLiteral("{\"lines\": {\"%1\": {\"3\": \"Ворота, северная сторона\", "
                                       "\"7\": \"Склад\"}}}")
                            .arg(main.portDevice())
                            .toUtf8()) < 0) {
            return 1;
        }
    }
    main.findChild<QCheckBox*>(QStringLiteral("CheckBox3"))->setChecked(true);
    main.findChild<QSpinBox*>(QStringLiteral("SpinEdit1"))->setValue(3);
    if (!nocta::test::waitUntil([&] { return rig.camera().state().addressedMode; })) {
        return 1;
    }
    bool tableShot = false;
    auto* addressGroup = main.findChild<QGroupBox*>(QStringLiteral("GroupBox4"));
    whileShown([&] { addressGroup->findChild<QAction*>(QStringLiteral("scanAction"))->trigger(); },
               [&] {
                   // Addresses past 8 hold no camera: the scan asks 0 to 9 only.
                   if (auto* range = main.findChild<QDialog*>(QStringLiteral("scanRange"));
                       range != nullptr && range->isVisible()) {
                       range->findChild<QSpinBox*>(QStringLiteral("scanTo"))->setValue(9);
                       QCoreApplication::processEvents();
                       shoot(range, QStringLiteral("scan-range.png"));
                       range->accept();
                       return false;
                   }
                   auto* progress =
                       main.findChild<QProgressDialog*>(QStringLiteral("scanProgress"));
                   if (progress != nullptr && progress->isVisible() && progress->value() >= 9) {
                       progress->cancel();
                   }
                   auto* dialog = main.findChild<QDialog*>(QStringLiteral("scanFound"));
                   if (dialog == nullptr || !dialog->isVisible()) {
                       return false;
                   }
                   shoot(dialog, QStringLiteral("inventory-table.png"));
                   tableShot = true;
                   dialog->accept();
                   return true;
               });

    // The address group's tooltip names the camera at the current address.
    {
        const QPoint where(60, 40);
        QHelpEvent hover(QEvent::ToolTip, where, addressGroup->mapToGlobal(where));
        QApplication::sendEvent(addressGroup, &hover);
        shoot(&main, QStringLiteral("address-tooltip.png"));
    }

    // "Выбрать" on camera 7 while the panel shows camera 3, given settings of its own: the
    // controls take camera 7's values from the scan.
    {
        auto own = rig.camera().state();
        own.exposure = 5;
        own.gain = 100;
        own.nightFields = 0x83;
        rig.camera().setState(own);
    }
    main.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    shoot(&main, QStringLiteral("scan-before-pick.png"));
    bool picked = false;
    whileShown([&] { addressGroup->findChild<QAction*>(QStringLiteral("scanAction"))->trigger(); },
               [&] {
                   // The range chosen before comes back: taken as it is.
                   if (auto* range = main.findChild<QDialog*>(QStringLiteral("scanRange"));
                       range != nullptr && range->isVisible()) {
                       range->accept();
                       return false;
                   }
                   auto* progress =
                       main.findChild<QProgressDialog*>(QStringLiteral("scanProgress"));
                   if (progress != nullptr && progress->isVisible() && progress->value() >= 9) {
                       progress->cancel();
                   }
                   auto* dialog = main.findChild<QDialog*>(QStringLiteral("scanFound"));
                   if (dialog == nullptr || !dialog->isVisible()) {
                       return false;
                   }
                   auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("scanTable"));
                   table->setCurrentCell(table->rowCount() - 1, 0);
                   shoot(dialog, QStringLiteral("scan-pick-table.png"));
                   dialog->accept();
                   picked = true;
                   return true;
               });
    shoot(&main, QStringLiteral("scan-picked.png"));

    // The camera kept 115200 while the panel talks at 9600: the probe finds it (at address 3;
    // camera 7 hears only noise at that speed).
    auto state = rig.camera().state();
    state.baud = 115200;
    rig.camera().setState(state);
    bool progressShot = false;
    whileShown([&] { portGroup->findChild<QAction*>(QStringLiteral("probeAction"))->trigger(); },
               [&] {
                   auto* progress =
                       main.findChild<QProgressDialog*>(QStringLiteral("probeProgress"));
                   if (!progressShot && progress != nullptr && progress->isVisible() &&
                       progress->value() >= 1) {
                       shoot(progress, QStringLiteral("probe-progress.png"));
                       progressShot = true;
                   }
                   auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                   if (box == nullptr) {
                       return false;
                   }
                   shoot(box, QStringLiteral("probe-result.png"));
                   box->accept();
                   return true;
               });
    shoot(&main, QStringLiteral("main-after-probe.png"));
    return allWritten && progressShot && tableShot && picked ? 0 : 1;
}
