// nocta-tool-shots OUTDIR: the traffic log after a readback and a download (also filtered, and
// of a download that met a camera pausing mid-block, as text too), the main window counting a
// long start wait down and after its stop, the
// "Port closed" box with its reason, the viewer's tools (zoom with the histogram, a region
// and its figures, the profile, rows twice as high, the contrast stretch, a comparison, a frame
// file cut short, the frame judged: healthy, covered, and compared) and a frame series (its
// frame files in OUTDIR/series), as PNG
// files for checking by eye (run with QT_QPA_PLATFORM=offscreen). The program's own windows
// against the virtual camera. On a real display (xcb, for example under Xvfb) it also takes the
// whole screen with the viewer after a download and its histogram, where the program placed them.
#include "app/program_windows.h"
#include "app/qt_translation.h"
#include "panels/frame_series_window.h"
#include "panels/histogram_view.h"
#include "panels/profile_view.h"
#include "support/camera_rig.h"
#include "support/wait.h"
#include "traffic/traffic_log.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool save(const QPixmap& shot, const QString& path) {
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

// Windows side by side, in one picture.
QPixmap sideBySide(std::initializer_list<QWidget*> windows) {
    std::vector<QPixmap> shots;
    int width = 0;
    int height = 0;
    for (QWidget* window : windows) {
        shots.push_back(window->grab());
        width += shots.back().width() + 8;
        height = std::max(height, shots.back().height());
    }
    QPixmap both(width - 8, height);
    both.fill(Qt::darkGray);
    QPainter painter(&both);
    int x = 0;
    for (const QPixmap& shot : shots) {
        painter.drawPixmap(x, 0, shot);
        x += shot.width() + 8;
    }
    return both;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // NOCTA_SHOTS_LANGUAGE=en: the English panel (Russian by default, as the program starts).
    nocta::installLanguage(app,
                           nocta::chooseLanguage(qEnvironmentVariable("NOCTA_SHOTS_LANGUAGE")));
    // The viewer's remembered settings of this run only, never the user's.
    const QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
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

    // Only the frame blocks and their answers hidden: the download's commands and replies.
    logWindow.findChild<QCheckBox*>("ShowBlocks")->setChecked(false);
    logWindow.refresh();
    QCoreApplication::processEvents();
    ok = save(logWindow.grab(), out + "/log-filtered.png") && ok;
    logWindow.findChild<QCheckBox*>("ShowBlocks")->setChecked(true);

    // A download that met a camera pausing mid-block: the rest of the block dropped while the
    // line falls quiet, then the one resend; kept as text too.
    {
        nocta::camsim::FaultPlan stall;
        stall.stalls = {nocta::camsim::StallFault{5, 60}};
        rig.camera().setFaults(stall);
        log.clear();
        main.findChild<QPushButton*>("Button5")->click();
        nocta::test::waitUntil([&] { return status->text().startsWith(QStringLiteral("Retry=")); },
                               30000);
        rig.camera().setFaults({});
        logWindow.refresh();
        QCoreApplication::processEvents();
        ok = save(logWindow.grab(), out + "/log-download-stall.png") && ok;
        QString error;
        const bool saved = log.saveTo(out + "/log-download-stall.txt", error);
        std::printf("%s %s\n", saved ? "wrote" : "could not write",
                    qPrintable(out + "/log-download-stall.txt"));
        ok = saved && ok;
    }

    // A long wait for the frame's start (night fields at 12, a camera that does not answer),
    // counted down in the main window, then ended by the second press.
    {
        auto* fields = main.findChild<QSlider*>("TrackBar9");
        const int before = fields->value();
        fields->setValue(12);
        nocta::camsim::FaultPlan silent;
        silent.silent = true;
        rig.camera().setFaults(silent);
        auto* button = main.findChild<QPushButton*>("Button5");
        QTimer::singleShot(1600, [&] {
            ok = save(main.grab(), out + "/main-start-wait.png") && ok;
            button->click();
        });
        button->click();
        ok = save(main.grab(), out + "/main-start-wait-stopped.png") && ok;
        rig.camera().setFaults({});
        fields->setValue(before);
        nocta::test::waitUntil([] { return false; }, 300);  // the send cycle takes the slider back
    }

    auto& viewer = *windows.form3;
    QCoreApplication::processEvents();
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        // Where the program placed them on this screen: the viewer after the download and the
        // histogram beside it.
        viewer.toggleHistogram();
        QCoreApplication::processEvents();
        nocta::test::waitUntil([] { return false; }, 300);  // let the server draw them
        const QSize size = QGuiApplication::primaryScreen()->size();
        ok = save(QGuiApplication::primaryScreen()->grabWindow(0),
                  out + QStringLiteral("/screen-%1x%2.png").arg(size.width()).arg(size.height())) &&
             ok;
        viewer.toggleHistogram();
    }

    viewer.setZoom(3);
    viewer.toggleHistogram();
    QCoreApplication::processEvents();
    ok = save(sideBySide({&viewer, &viewer.histogram()}), out + "/viewer-zoom-histogram.png") && ok;

    viewer.setZoom(1);
    viewer.setRegion(QRect(300, 60, 160, 120));
    viewer.histogram().setLogScale(true);
    QCoreApplication::processEvents();
    ok = save(sideBySide({&viewer, &viewer.histogram()}), out + "/viewer-region.png") && ok;
    viewer.toggleHistogram();
    viewer.setRegion({});

    viewer.showProfile(nocta::ProfileAxis::Row, 150);
    QCoreApplication::processEvents();
    ok = save(viewer.grab(), out + "/viewer-profile-line.png") && ok;
    ok = save(viewer.profile().grab(), out + "/profile.png") && ok;
    viewer.profile().hide();
    viewer.showProfile(nocta::ProfileAxis::Column, 400);
    viewer.profile().hide();

    viewer.setAspectCorrected(true);
    QCoreApplication::processEvents();
    ok = save(viewer.grab(), out + "/viewer-aspect.png") && ok;
    viewer.setAspectCorrected(false);
    viewer.setStretchClip(0.01);
    QCoreApplication::processEvents();
    ok = save(viewer.grab(), out + "/viewer-stretch.png") && ok;
    viewer.setStretched(false);
    viewer.fitToWindow();
    viewer.resize(500, 260);
    QCoreApplication::processEvents();
    ok = save(viewer.grab(), out + "/viewer-fit.png") && ok;
    viewer.setZoom(1);
    viewer.resize(765, 300);

    // The frame compared with the same frame taken with more gain.
    const QString first = rig.path("first.bmp");
    viewer.saveAs(first);
    main.findChild<QSlider*>("TrackBar1")->setValue(200);
    nocta::test::waitUntil([&] { return !main.pending().differsFromSent(); });
    main.findChild<QPushButton*>("Button5")->click();
    nocta::test::waitUntil([&] { return status->text().startsWith(" Speed="); }, 30000);
    if (nocta::TForm3* diff = viewer.compareWith(first)) {
        QCoreApplication::processEvents();
        ok = save(diff->grab(), out + "/viewer-difference.png") && ok;
        diff->setStretched(true);
        QCoreApplication::processEvents();
        ok = save(diff->grab(), out + "/viewer-difference-stretched.png") && ok;
        diff->close();
    }

    // The frame judged: the camera with sensor noise, then the same camera covered, each with
    // the histogram's figures and verdict; then the covered frame compared with the healthy one.
    {
        nocta::camsim::FaultPlan live;
        live.noise = 4;
        rig.camera().setFaults(live);
        const auto download = [&] {
            main.findChild<QPushButton*>("Button5")->click();
            nocta::test::waitUntil([&] { return status->text().startsWith(" Speed="); }, 30000);
            nocta::test::waitUntil([] { return false; }, 300);  // the histogram follows it
        };
        download();
        viewer.toggleHistogram();
        QCoreApplication::processEvents();
        ok = save(sideBySide({&viewer, &viewer.histogram()}), out + "/viewer-judged-normal.png") &&
             ok;
        const QString healthy = rig.path("healthy.bmp");
        viewer.saveAs(healthy);
        live.picture = nocta::camsim::PictureFault::covered;
        rig.camera().setFaults(live);
        download();
        ok = save(sideBySide({&viewer, &viewer.histogram()}), out + "/viewer-judged-covered.png") &&
             ok;
        if (nocta::TForm3* diff = viewer.compareWith(healthy)) {
            QCoreApplication::processEvents();
            ok = save(diff->grab(), out + "/viewer-compare-covered.png") && ok;
            diff->close();
        }
        viewer.toggleHistogram();
        rig.camera().setFaults({});
    }

    // A frame file cut short: the word on opening it, the rows it held, and the refusal to
    // compare with it.
    {
        QFile whole(first);
        QFile cut(rig.path("cut.bmp"));
        if (whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly)) {
            cut.write(whole.read(1078 + 100 * 752 + 10));
            cut.close();
        }
        int boxes = 0;
        QTimer boxHand;
        QObject::connect(&boxHand, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ok = save(box->grab(),
                          out + QStringLiteral("/viewer-cut-box-%1.png").arg(++boxes)) &&
                     ok;
                box->accept();
            }
        });
        boxHand.start(50);
        if (nocta::TForm3* opened = viewer.openFrame(cut.fileName())) {
            QCoreApplication::processEvents();
            ok = save(opened->grab(), out + "/viewer-cut.png") && ok;
            opened->close();
        }
        viewer.compareWith(cut.fileName());
        ok = boxes == 2 && ok;
    }

    // "Серия кадров…": three frames a second apart into OUTDIR/series, the first failing at
    // its start byte; the window while a frame comes in and when the series has ended.
    auto& series = main.frameSeries();
    const QString seriesDir = out + "/series";
    QDir().mkpath(seriesDir);
    series.setPlan(1, 3, seriesDir);
    main.showFrameSeries();
    nocta::camsim::FaultPlan noStart;
    noStart.noStartByte = true;
    rig.camera().setFaults(noStart);
    series.start();
    nocta::test::waitUntil([&] { return series.failed() == 1; }, 10000);
    rig.camera().setFaults({});
    QTimer::singleShot(300, [&] { ok = save(series.grab(), out + "/series-running.png") && ok; });
    nocta::test::waitUntil([&] { return !series.running(); }, 60000);
    QCoreApplication::processEvents();
    ok = save(series.grab(), out + "/series-done.png") && ok;
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        nocta::test::waitUntil([] { return false; }, 300);  // let the server draw them
        const QSize size = QGuiApplication::primaryScreen()->size();
        ok = save(QGuiApplication::primaryScreen()->grabWindow(0),
                  out + QStringLiteral("/screen-series-%1x%2.png")
                            .arg(size.width())
                            .arg(size.height())) &&
             ok;
    }
    series.close();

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
