// A long run of the panel against the virtual camera: a command at every tick of the send cycle
// and a settings readback every second. Prints the panel's resident memory and open file
// descriptors at the start and every minute; neither should grow.
//   nocta-soak-bench [--minutes N]   (default 30)
// The camera is the nocta-camsim program in a process of its own, so the figures are the
// panel's alone.
#include "app/program_windows.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int minutes = 30;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--minutes" && i + 1 < argc) {
            minutes = std::atoi(argv[++i]);
        }
    }
    if (minutes <= 0) {
        std::fprintf(stderr, "usage: nocta-soak-bench [--minutes N]  (N at least 1)\n");
        return 2;
    }

    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("COM1"));
    QProcess camera;
    camera.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    camera.start(QStringLiteral(NOCTA_CAMSIM_EXE), {QStringLiteral("--link"), link});
    if (!camera.waitForStarted() || !camera.waitForReadyRead(5000)) {
        std::fprintf(stderr, "cannot start the virtual camera\n");
        return 1;
    }
    QFile ini(dir.filePath(QStringLiteral("Nocta.ini")));
    if (!ini.open(QIODevice::WriteOnly)) {
        return 1;
    }
    ini.write("[Ports]\nCOM1=" + link.toUtf8() + "\n[Setup]\nPort=COM1\nSpeed=9600\nRS485=0\n");
    ini.close();
    QDir::setCurrent(dir.path());

    auto windows = std::make_unique<nocta::NoctaWindows>(nocta::defaultServices());
    auto& main = windows->form1;
    auto* exposure = main.findChild<QSlider*>(QStringLiteral("TrackBar6"));
    auto* readButton = main.findChild<QPushButton*>(QStringLiteral("Button1"));
    auto* status = main.findChild<QLabel*>(QStringLiteral("COMLabel"));

    long readbacks = 0;
    long failed = 0;
    long changes = 0;
    QTimer everyTick;  // a new exposure at every tick of the 150 ms send cycle
    QObject::connect(&everyTick, &QTimer::timeout,
                     [&] { exposure->setValue(1 + static_cast<int>(changes++ % 15)); });
    QTimer everySecond;
    QObject::connect(&everySecond, &QTimer::timeout, [&] {
        readButton->click();
        ++readbacks;
        if (status->text() != QStringLiteral("Port opened")) {
            ++failed;
        }
    });
    QElapsedTimer clock;
    const auto print = [&] {
        std::printf(
            "%3lld min  RSS %6ld KiB  fds %3ld  readbacks %6ld (%ld failed)  changes %7ld\n",
            clock.elapsed() / 60000, residentKiB(), openDescriptors(), readbacks, failed, changes);
        std::fflush(stdout);
    };
    QTimer everyMinute;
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
    camera.terminate();
    camera.waitForFinished(5000);
    return code;
}
