// A long run of the panel against the virtual camera at 921600 baud, paced at line rate: a
// command at every tick of the send cycle, a settings readback every second, and each minute a
// frame download (file included) and a loop-back test. Prints the panel's resident memory and
// open file descriptors at the start and every minute; neither should grow.
//   nocta-soak-bench [--minutes N]   (default 30)
// The camera is the nocta-camsim program in a process of its own, so the figures are the
// panel's alone.
#include "app/program_windows.h"
#include "support/bench_figures.h"
#include "support/bench_help.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

long openDescriptors() {
    std::error_code error;
    long n = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error)) {
        ++n;
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage =
        "usage: nocta-soak-bench [--minutes N]  (N at least 1, default 30)\n";
    if (nocta::bench::helpAsked(argc, argv, kUsage)) {
        return 0;
    }
    int minutes = 30;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--minutes" && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            minutes = *end == '\0' && n > 0 && n <= 100000 ? static_cast<int>(n) : 0;
        } else {
            minutes = 0;  // an argument it does not know starts nothing
        }
        if (minutes <= 0) {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::printf("load average: %s\n", nocta::bench::loadLine().c_str());
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("COM1"));
    QProcess camera;
    camera.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    camera.start(QStringLiteral(NOCTA_CAMSIM_EXE),
                 {QStringLiteral("--link"), link, QStringLiteral("--speed"),
                  QStringLiteral("921600"), QStringLiteral("--pace")});
    if (!camera.waitForStarted() || !camera.waitForReadyRead(5000)) {
        std::fprintf(stderr, "cannot start the virtual camera\n");
        return 1;
    }
    // A camera that goes before the run is over turns every later figure into failures: said.
    bool ending = false;
    QObject::connect(
        &camera, &QProcess::finished, [&ending](int code, QProcess::ExitStatus status) {
            if (!ending) {
                std::fprintf(stderr, "the virtual camera ended before the run (%s %d)\n",
                             status == QProcess::CrashExit ? "killed or crashed," : "status", code);
            }
        });
    QFile ini(dir.filePath(QStringLiteral("Nocta.ini")));
    if (!ini.open(QIODevice::WriteOnly)) {
        return 1;
    }
    ini.write("[Ports]\nCOM1=" + link.toUtf8() + "\n[Setup]\nPort=COM1\nSpeed=921600\nRS485=0\n");
    ini.close();
    QDir::setCurrent(dir.path());

    auto windows = std::make_unique<nocta::NoctaWindows>(nocta::defaultServices());
    auto& main = windows->form1;
    // Shown, as the program shows it: a hidden window gets no key, and the C key would start
    // no line test.
    main.show();
    auto* exposure = main.findChild<QSlider*>(QStringLiteral("TrackBar6"));
    auto* readButton = main.findChild<QPushButton*>(QStringLiteral("Button1"));
    auto* downloadButton = main.findChild<QPushButton*>(QStringLiteral("Button5"));
    auto* status = main.findChild<QLabel*>(QStringLiteral("COMLabel"));

    long readbacks = 0;
    long failed = 0;
    long changes = 0;
    long downloads = 0;
    long downloadsFailed = 0;
    long loopbacks = 0;
    long loopbacksFailed = 0;
    QTimer everyTick;  // a new exposure at every tick of the 150 ms send cycle
    QObject::connect(&everyTick, &QTimer::timeout,
                     [&] { exposure->setValue(1 + static_cast<int>(changes++ % 15)); });
    // Downloads and loop-back tests pump the event loop for seconds: this timer keeps firing
    // meanwhile and must not start another transaction inside one.
    bool inTransaction = false;
    long second = 0;
    QTimer everySecond;
    QElapsedTimer clock;
    QObject::connect(&everySecond, &QTimer::timeout, [&] {
        // None starts in the last 10 s: the end closes the window, which would end it midway.
        if (inTransaction || clock.elapsed() > minutes * 60000LL - 10000) {
            return;
        }
        inTransaction = true;
        switch (++second % 60) {
            case 20:
                downloadButton->click();  // returns when the frame and its file are done
                ++downloads;
                // A block read short on a starved machine is asked for again: still whole,
                // unless the 20 resends of a frame ran out.
                if (const QString text = status->text();
                    !text.startsWith(QStringLiteral(" Speed=")) &&
                    !(text.startsWith(QStringLiteral("Retry=")) && text.mid(6).toInt() < 20)) {
                    ++downloadsFailed;
                }
                break;
            case 40: {
                // The key goes to the active window, as a typed one does: the viewer, brought up
                // by the download, takes C for its own contrast stretch.
                main.activateWindow();
                QElapsedTimer waited;
                waited.start();
                while (QApplication::activeWindow() != &main && waited.elapsed() < 1000) {
                    QApplication::processEvents(QEventLoop::AllEvents, 10);
                }
                // The commands go on meanwhile; the test's verdict stays on the label.
                QKeyEvent c(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
                QApplication::sendEvent(&main, &c);  // returns when the three passes are done
                ++loopbacks;
                if (status->text() != QStringLiteral("Test N3 $00 OK ")) {
                    ++loopbacksFailed;
                    std::fprintf(stderr, "loop-back ended with \"%s\"\n",
                                 status->text().toUtf8().constData());
                }
                break;
            }
            default:
                readButton->click();
                ++readbacks;
                if (status->text() != QStringLiteral("Port opened")) {
                    ++failed;
                }
        }
        inTransaction = false;
    });
    const auto print = [&] {
        std::printf(
            "%3lld min  RSS %6ld KiB  fds %3ld  readbacks %6ld (%ld failed)  changes %7ld"
            "  downloads %4ld (%ld failed)  loop-backs %4ld (%ld failed)\n",
            (clock.elapsed() + 30000) / 60000, residentKiB(), openDescriptors(), readbacks, failed,
            changes, downloads, downloadsFailed, loopbacks, loopbacksFailed);
        std::fflush(stdout);
    };
    QTimer everyMinute;  // coarse timers may fire a little early: minutes are rounded
    QObject::connect(&everyMinute, &QTimer::timeout, print);

    // Start counting once the first readback has run and the send cycle is going.
    QTimer::singleShot(2000, [&] {
        clock.start();
        print();
        everyTick.start(150);
        everySecond.start(1000);
        everyMinute.start(60000);
        QTimer::singleShot(minutes * 60000 + 500, &app, &QApplication::quit);
    });
    const int code = app.exec();

    windows.reset();
    ending = true;
    camera.terminate();
    camera.waitForFinished(5000);
    return code;
}
