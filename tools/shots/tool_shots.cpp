// nocta-tool-shots OUTDIR: the traffic log after a readback and a download, the "Port closed"
// box with its reason, and the viewer zoomed with its histogram, as PNG files for checking by
// eye (run with QT_QPA_PLATFORM=offscreen). The program's own windows against the virtual camera.
#include "app/program_windows.h"
#include "panels/histogram_view.h"
#include "support/camera_rig.h"
#include "support/wait.h"
#include "traffic/traffic_log.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

bool save(const QPixmap& shot, const QString& path) {
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: nocta-tool-shots OUTDIR\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);

    nocta::test::CameraRig rig;
    // COM2 leads nowhere, for the error box.
    if (!rig.start("COM2=/dev/ttyUSB7\n[Setup]\nPort=COM1\nSpeed=9600\nRS485=0\n")) {
        return 1;
    }

    nocta::TrafficLog log;
    nocta::NoctaWindows windows(nocta::defaultServices(&log));
    auto& main = windows.form1;
    main.show();
    if (!nocta::test::waitForStartupReadback(main)) {
        return 1;
    }
    auto& logWindow = *windows.trafficLog;
    logWindow.show();
    logWindow.refresh();
    QCoreApplication::processEvents();
    bool ok = save(logWindow.grab(), out + "/log-readback.png");

    auto* status = main.findChild<QLabel*>("COMLabel");
    main.findChild<QPushButton*>("Button5")->click();
    nocta::test::waitUntil([&] { return status->text().startsWith(" Speed="); }, 30000);
    logWindow.refresh();
    QCoreApplication::processEvents();
    ok = save(logWindow.grab(), out + "/log-download.png") && ok;

    auto& viewer = windows.form3;
    viewer.setZoom(3);
    viewer.toggleHistogram();
    QCoreApplication::processEvents();
    const QPixmap viewerShot = viewer.grab();
    const QPixmap histogramShot = viewer.histogram().grab();
    QPixmap both(viewerShot.width() + histogramShot.width() + 8,
                 std::max(viewerShot.height(), histogramShot.height()));
    both.fill(Qt::darkGray);
    {
        QPainter painter(&both);
        painter.drawPixmap(0, 0, viewerShot);
        painter.drawPixmap(viewerShot.width() + 8, 0, histogramShot);
    }
    ok = save(both, out + "/viewer-zoom-histogram.png") && ok;

    // The operator picks COM2, which leads nowhere: "Port closed" with the reason.
    QTimer grabber;
    QObject::connect(&grabber, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ok = save(box->grab(), out + "/port-closed-box.png") && ok;
            box->accept();
            grabber.stop();
        }
    });
    grabber.start(50);
    auto* ports = main.findChild<QComboBox*>("ComboBox1");
    ports->setCurrentIndex(1);
    emit ports->activated(1);
    nocta::test::waitUntil([&] { return !grabber.isActive(); }, 5000);
    return ok ? 0 : 1;
}
