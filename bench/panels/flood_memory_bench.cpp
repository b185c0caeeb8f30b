// Prints the panel's resident memory while a device floods its line: the far end of a
// pseudo-terminal writes as fast as the line takes bytes while the panel reads it, a settings
// readback after another with the traffic log open (an idle panel reads nothing, so a flood would
// only fill the system's small buffer of the port). Nothing answers the readbacks. Figures only;
// nothing here is a pass or fail.
//   nocta-flood-memory-bench [SECONDS]      (default 60)
#include "app/program_windows.h"
#include "link/pseudo_terminal.h"
#include "resident_memory.h"
#include "support/bench_figures.h"
#include "support/bench_help.h"
#include "support/wait.h"
#include "traffic/traffic_log.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Writes noise into `fd` as fast as it is taken until told to stop.
void flood(int fd, const std::atomic<bool>& stop, std::atomic<long long>& sent) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::vector<char> noise(4096);
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<char>(i * 37);
    }
    while (!stop) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 100) <= 0) {
            continue;
        }
        const ssize_t n = ::write(fd, noise.data(), noise.size());
        if (n > 0) {
            sent += n;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: nocta-flood-memory-bench [SECONDS]   (default 60)\n";
    if (nocta::bench::helpAsked(argc, argv, kUsage)) {
        return 0;
    }
    const int seconds = nocta::bench::countArgument(argc, argv, kUsage, 60);
    if (seconds == 0) {
        return 2;
    }
    // Its windows need no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    std::printf("load average: %s\n", nocta::bench::loadLine().c_str());

    nocta::test::PseudoTerminal pty;
    QTemporaryDir dir;
    if (!pty.ok() || !dir.isValid()) {
        std::fprintf(stderr, "no pseudo-terminal or no directory: %s\n", pty.error().c_str());
        return 1;
    }
    QFile ini(dir.filePath("Nocta.ini"));
    if (!ini.open(QIODevice::WriteOnly) ||
        ini.write("[Ports]\nCOM1=" + pty.slavePath().toUtf8() +
                  "\n[Setup]\nPort=COM1\nSpeed=9600\nRS485=0\n") < 0) {
        return 1;
    }
    ini.close();
    QDir::setCurrent(dir.path());

    nocta::TrafficLog log;
    nocta::NoctaWindows windows(nocta::defaultServices(&log));
    windows.form1.show();
    const auto* status = windows.form1.findChild<QLabel*>("COMLabel");
    if (!nocta::test::waitUntil([&] { return status->text() == QLatin1String("Not Receive"); },
                                30000)) {
        std::fprintf(stderr, "the start-up readback did not end: %s\n", qPrintable(status->text()));
        return 1;
    }
    windows.trafficLog->show();
    nocta::test::waitUntil([] { return false; }, 500);
    const long idle = residentKiB();
    std::printf(
        "flooding %s for %d s while the panel reads it (readbacks, traffic log open); "
        "idle: %ld KiB\n",
        qPrintable(pty.slavePath()), seconds, idle);

    // One readback after another, each one when the last has returned.
    auto* readButton = windows.form1.findChild<QPushButton*>("Button1");
    long readbacks = 0;
    QTimer reading;
    QObject::connect(&reading, &QTimer::timeout, [&] {
        readButton->click();
        ++readbacks;
    });
    reading.start(0);

    std::atomic<bool> stop{false};
    std::atomic<long long> sent{0};
    std::thread writer(flood, pty.masterFd(), std::cref(stop), std::ref(sent));
    constexpr int kStep = 10;
    for (int t = kStep; t <= seconds; t += kStep) {
        nocta::test::waitUntil([] { return false; }, kStep * 1000);
        std::printf("%4d s: %8ld KiB (%+ld), %lld KiB sent, %ld readbacks, %zu log lines\n", t,
                    residentKiB(), residentKiB() - idle, sent.load() >> 10, readbacks, log.size());
        std::fflush(stdout);
    }
    reading.stop();
    stop = true;
    writer.join();
    std::printf(
        "after %d s: %+ld KiB against idle; the far end got %lld KiB through in %ld readbacks\n",
        seconds, residentKiB() - idle, sent.load() >> 10, readbacks);
    return 0;
}
