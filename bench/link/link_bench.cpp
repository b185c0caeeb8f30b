// How long the link's waits take in real time: the busy Pause behind byte pacing, and reads on
// the QSerialPort driver over a pseudo-terminal (full, short and empty).
#include "link/qt_serial_driver.h"
#include "link/serial_link.h"
#include "pseudo_terminal.h"
#include "support/bench_figures.h"
#include "support/bench_help.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <ctime>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

// Times single calls on one serial link whose COM1 is the slave end of a pseudo-terminal, while
// the same process plays the far end through the master. A measured step goes through measure,
// which leaves its preparation out of the time, and print writes the row. The last part runs two
// links in turn on that one terminal and sets CPU time beside wall time, so each link is closed
// before the next one opens.
struct Figures {
    double min, mean, max;  // milliseconds
};

// Runs setUp before every run but starts the clock after it, so preparation never counts. The
// number of runs must be at least 1: an empty list has no minimum to dereference.
Figures measure(int runs, const std::function<void()>& setUp, const std::function<void()>& run) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        setUp();
        QElapsedTimer t;
        t.start();
        run();
        // Nanoseconds are divided as a double to keep fractions of a millisecond: 1,234,567 ns
        // becomes 1.234567.
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    double sum = 0;
    for (const double v : ms) {
        sum += v;
    }
    return {*std::min_element(ms.begin(), ms.end()), sum / static_cast<double>(ms.size()),
            *std::max_element(ms.begin(), ms.end())};
}

// CPU time of the whole process, all threads together. Only the difference of two calls means
// anything; time spent asleep adds nothing to it, while a spinning wait adds its full length.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void print(const char* what, const Figures& f) {
    std::printf("%-44s min %7.3f  mean %7.3f  max %7.3f ms\n", what, f.min, f.mean, f.max);
}

}  // namespace

int main(int argc, char** argv) {
    if (int status = 0; nocta::bench::endsBeforeRunning(
            argc, argv,
            "usage: link_bench   (no options: the link's pauses and reads on a pty, in ms)\n",
            status)) {
        return status;
    }
    QCoreApplication app(argc, argv);
    using nocta::TSerialLink;
    std::printf("load average: %s\n", nocta::bench::loadLine().c_str());

    // Declared before the links, so it is destroyed after them and the slave path outlasts their
    // use of it.
    nocta::test::PseudoTerminal pty;
    if (!pty.ok()) {
        std::fprintf(stderr, "no pseudo-terminal: %s\n", pty.error().c_str());
        return 1;
    }
    TSerialLink link(std::make_unique<nocta::QtSerialDriver>(
        nocta::PortNames(std::map<QString, QString>{{QStringLiteral("COM1"), pty.slavePath()}})));
    link.SetBaudRate(921600);
    link.Open();
    if (!link.active()) {
        std::fprintf(stderr, "open failed: %d\n", link.status());
        return 1;
    }

    const auto none = [] {};
    print("Pause(1)   (must exceed 1)", measure(200, none, [&] { link.Pause(1); }));
    print("Pause(10)  (must exceed 10)", measure(50, none, [&] { link.Pause(10); }));

    std::vector<std::uint8_t> buffer(3009);
    const QByteArray block(3009, '\x5A');
    // Waits for the whole block to be pending, so the timed read does not include its passage
    // through the terminal.
    const auto blockThere = [&] {
        pty.writeMaster(block);
        pty.waitPendingOnSlave(3009);
    };
    print("Receive 3009 of 3009 already there",
          measure(50, blockThere, [&] { link.Receive(buffer.data(), 3009); }));
    const auto threeThere = [&] {
        pty.writeMaster(QByteArray(3, '\x5A'));
        pty.waitPendingOnSlave(3);
    };
    print("Receive 3 of 9 (ends >20 ms after the bytes)",
          measure(20, threeThere, [&] { link.Receive(buffer.data(), 9); }));
    // The earlier reads took all that was written, so nothing is pending here and the total
    // timeout alone ends the read.
    print("Receive 0 of 9 (total 2*9+100 = 118 ms)",
          measure(10, none, [&] { link.Receive(buffer.data(), 9); }));
    const std::uint8_t byte = 0xC0;
    print("Send 1 byte, RS-485 (write, drain, Pause(1))", measure(100, none, [&] {
              link.Send(&byte, true, 1);
              // Takes the byte out again so none pile up at the master; this read is inside the
              // measured time.
              pty.readMaster(1);
          }));

    // 100 commands of three paced bytes, as the send cycle writes them: the CPU time they cost
    // with the pause as it is, against a link on the same clock whose pause only spins.
    TSerialLink spinning(
        std::make_unique<nocta::QtSerialDriver>(nocta::PortNames(
            std::map<QString, QString>{{QStringLiteral("COM1"), pty.slavePath()}})),
        nocta::systemMsClock());
    // Both links lead to the same slave, so this one gives it up before the loop opens them in
    // turn.
    link.Close();
    spinning.SetBaudRate(921600);
    for (const bool rs485 : {false, true}) {
        for (TSerialLink* l : {&spinning, &link}) {
            l->Open();
            const double cpu0 = cpuMs();
            QElapsedTimer wall;
            wall.start();
            // 300 pauses of more than 10 ms put the wall time above 3 s for either link; only the
            // CPU figure can tell them apart.
            for (int command = 0; command < 100; ++command) {
                for (int b = 0; b < 3; ++b) {
                    l->Send(&byte, rs485, 1);
                    l->Pause(10);
                }
                pty.readMaster(3);
            }
            std::printf("100 commands%s, pause %-12s CPU %7.1f ms, wall %7.1f ms\n",
                        rs485 ? " RS-485" : "       ",
                        l == &link ? "sleeps:" : "spins:", cpuMs() - cpu0,
                        static_cast<double>(wall.nsecsElapsed()) / 1e6);
            l->Close();
        }
    }
    return 0;
}
