// nocta-network-shots OUTDIR: the panel on ports that are serial servers, as PNG files for
// checking by eye: connected through a real ser2net over RFC 2217 after a frame download (the
// main window, the viewer, and the whole screen when there is one, as under Xvfb); on a raw TCP
// port after a speed change, which the server cannot follow; and the "Port closed" box for a
// server that is not there; and on a share port of noctad, polling two cameras on the line,
// after a frame download.
#include "app/program_windows.h"
#include "app/qt_translation.h"
#include "link/port_diagnostics.h"
#include "support/camera_rig.h"
#include "support/ser2net_server.h"
#include "support/wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>

#include <cstdio>
#include <map>
#include <memory>

namespace {

using nocta::test::Ser2netServer;

bool save(const QPixmap& shot, const QString& path) {
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

bool writeIni(const QString& ports, const QString& line = QStringLiteral("Speed=9600\nRS485=0\n")) {
    QFile ini(QStringLiteral("Nocta.ini"));
    return ini.open(QIODevice::WriteOnly) &&
           ini.write(("[Ports]\n" + ports + "[Setup]\nPort=COM1\n" + line).toUtf8()) > 0;
}

// The whole screen, where the platform has one to show (xcb under Xvfb; not offscreen).
bool saveScreen(const QString& path) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        return true;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen && save(screen->grabWindow(0), path);
}

// The panel through noctad's share port to cameras 3 and 5 on one line, after a download from
// camera 3 while the service polls both.
bool shareShots(const QString& out) {
    nocta::test::CameraRig rig;
    nocta::camsim::CameraConfig cameras;
    cameras.address = 3;
    cameras.neighbours = {5};
    cameras.baud = 921600;
    if (!rig.start({}, cameras, nocta::test::paced())) {
        return false;
    }
    auto state = rig.camera().state();
    state.addressedMode = true;
    rig.camera().setState(state);
    const quint16 share = Ser2netServer::freePort();
    QFile config(rig.path(QStringLiteral("noctad.ini")));
    if (!config.open(QIODevice::WriteOnly)) {
        return false;
    }
    config.write(QStringLiteral("[Service]\nListen=127.0.0.1:0\n\n[Line gate]\nDevice=%1\n"
                                "Speed=921600\nRS485=1\nAddressed=1\nCameras=3,5\n"
                                "PollSeconds=1\nShare=127.0.0.1:%2\n")
                     .arg(rig.path(QStringLiteral("COM1")))
                     .arg(share)
                     .toUtf8());
    config.close();
    QProcess service;
    service.start(QStringLiteral(NOCTAD_EXE), {QStringLiteral("--config"), config.fileName()});
    QString said;
    const bool listening = nocta::test::waitUntil(
        [&] {
            said += QString::fromUtf8(service.readAllStandardError());
            return said.contains(QStringLiteral("listening on port"));
        },
        10000);
    if (!listening) {
        std::fprintf(stderr, "noctad did not start: %s\n", qPrintable(said));
        return false;
    }
    const QString url = QStringLiteral("rfc2217://127.0.0.1:%1").arg(share);
    bool ok = writeIni(QStringLiteral("COM1=%1\n").arg(url), "Speed=921600\nRS485=1\n");
    {
        nocta::NoctaWindows windows(nocta::defaultServices());
        auto& main = windows.form1;
        main.move(20, 20);
        main.show();
        if (!nocta::test::waitForStartupReadback(main)) {
            return false;
        }
        // The panel starts unaddressed; the cameras on this bus answer to their addresses.
        main.findChild<QSpinBox*>("SpinEdit1")->setValue(3);
        main.findChild<QCheckBox*>("CheckBox3")->setChecked(true);
        nocta::test::waitUntil([] { return false; }, 400);
        auto* status = main.findChild<QLabel*>("COMLabel");
        main.findChild<QPushButton*>("Button5")->click();
        nocta::test::waitUntil([&] { return status->text().startsWith(" Speed="); }, 30000);
        windows.form3->move(main.x() + main.frameGeometry().width() + 10, 20);
        nocta::test::waitUntil([] { return false; }, 300);
        std::printf("status after the download through the share port: %s\n",
                    qPrintable(status->text()));
        ok = save(main.grab(), out + "/share-after-download.png") && ok;
        ok = save(windows.form3->grab(), out + "/share-viewer.png") && ok;
        ok = saveScreen(out + "/share-screen.png") && ok;
    }
    service.terminate();
    service.waitForFinished(10000);
    said += QString::fromUtf8(service.readAllStandardError());
    std::printf("noctad said:\n%s", qPrintable(said));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // NOCTA_SHOTS_LANGUAGE=en: the English panel (Russian by default, as the program starts).
    nocta::installLanguage(app,
                           nocta::chooseLanguage(qEnvironmentVariable("NOCTA_SHOTS_LANGUAGE")));
    if (argc != 2) {
        std::fprintf(stderr, "usage: nocta-network-shots OUTDIR\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);

    nocta::test::CameraRig rig;
    if (!rig.start()) {
        return 1;
    }
    Ser2netServer server;
    // Set up as doc/site.md says.
    if (!server.start(rig.path(QStringLiteral("COM1")), Ser2netServer::Rfc2217, true)) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    bool ok = writeIni(QStringLiteral("COM1=%1\n").arg(server.url()));
    {
        nocta::NoctaWindows windows(nocta::defaultServices());
        auto& main = windows.form1;
        main.move(20, 20);
        main.show();
        if (!nocta::test::waitForStartupReadback(main)) {
            return 1;
        }
        auto* status = main.findChild<QLabel*>("COMLabel");
        main.findChild<QPushButton*>("Button5")->click();
        nocta::test::waitUntil([&] { return status->text().startsWith(" Speed="); }, 30000);
        windows.form3->move(main.x() + main.frameGeometry().width() + 10, 20);
        nocta::test::waitUntil([] { return false; }, 300);  // the window manager places them
        std::printf("status after the download: %s\n", qPrintable(status->text()));
        ok = save(main.grab(), out + "/rfc2217-after-download.png") && ok;
        ok = save(windows.form3->grab(), out + "/rfc2217-viewer.png") && ok;
        ok = saveScreen(out + "/rfc2217-screen.png") && ok;
    }

    // The same camera through a raw TCP port: the speed box tells the camera, the server stays.
    if (!server.start(rig.path(QStringLiteral("COM1")), Ser2netServer::RawTcp, true)) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    const QString nowhere = QStringLiteral("rfc2217://127.0.0.1:%1").arg(Ser2netServer::freePort());
    ok = writeIni(QStringLiteral("COM1=%1\nCOM2=%2\n").arg(server.url(), nowhere)) && ok;
    {
        nocta::NoctaWindows windows(nocta::defaultServices());
        auto& main = windows.form1;
        main.move(20, 20);
        main.show();
        if (!nocta::test::waitForStartupReadback(main)) {
            return 1;
        }
        auto* speeds = main.findChild<QComboBox*>("ComboBox2");
        speeds->setCurrentIndex(speeds->findText(QStringLiteral("115200")));
        emit speeds->activated(speeds->currentIndex());
        QCoreApplication::processEvents();
        ok = save(main.grab(), out + "/tcp-speed-fixed.png") && ok;

        // COM2 is a server that is not there: "Port closed" with the reason.
        QTimer grabber;
        QObject::connect(&grabber, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ok = save(box->grab(), out + "/network-port-closed-box.png") && ok;
                box->accept();
                grabber.stop();
            }
        });
        grabber.start(50);
        auto* ports = main.findChild<QComboBox*>("ComboBox1");
        ports->setCurrentIndex(1);
        emit ports->activated(1);
        nocta::test::waitUntil([&] { return !grabber.isActive(); }, 5000);
        // What the port box's tooltip says of these names.
        const nocta::PortNames names(std::map<QString, QString>{
            {QStringLiteral("COM1"), server.url()}, {QStringLiteral("COM2"), nowhere}});
        std::printf("port box tooltip:\n%s\n", qPrintable(nocta::portsOverview(names, 3)));
    }
    ok = shareShots(out) && ok;
    return ok ? 0 : 1;
}
