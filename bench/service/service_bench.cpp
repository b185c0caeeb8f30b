// noctad as a site runs it, against virtual cameras on pseudo-terminals: the poll cycle of N
// cameras on one paced line against the line's floor, /metrics latency and the service's memory
// with 1 and 256 cameras, and an API readback against `nocta-cli readback` in the same run.
// Prints figures; asserts nothing.
#include "service/service_metrics.h"
#include "support/bench_figures.h"
#include "support/bench_help.h"
#include "support/line_floor.h"
#include "support/paced_camera.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using nocta::bench::PacedCamera;

// The outcome of one request. When the connection fails it keeps its defaults, so a caller that
// collects times must check the status first or it may take 0 ms as a measurement.
struct HttpAnswer {
    int status = 0;  // 0: no answer
    QByteArray body;
    double ms = 0;  // from the connect to the last byte
};

// One request on a connection of its own, read until the server closes it.
HttpAnswer request(quint16 port, const QByteArray& method, const QByteArray& path) {
    HttpAnswer out;
    QElapsedTimer t;
    t.start();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // The socket is driven by blocking waits and needs no event loop, and it lives and dies in
    // this call, so several threads can make requests at once.
    if (!socket.waitForConnected(5000)) {
        return out;
    }
    socket.write(method + " " + path +
                 " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    // The answer is whole when its Content-Length has come (the server may keep the
    // connection open regardless).
    QByteArray bytes;
    // Where the blank line after the headers begins, or -1 until it has arrived. Without a
    // Content-Length the length stays -1, and reading goes on until the server closes the
    // connection or falls silent.
    qsizetype split = -1;
    qsizetype length = -1;
    // The 60 s limit applies to each wait for more bytes, not to the whole request, so a slow but
    // steady answer may take longer in total.
    while (socket.waitForReadyRead(60'000)) {
        bytes += socket.readAll();
        // Searches everything received so far, so a blank line split between two reads is still
        // found. Once it is found, the headers are not parsed again.
        if (split < 0 && (split = bytes.indexOf("\r\n\r\n")) >= 0) {
            static const QRegularExpression header(QStringLiteral("\r\ncontent-length:\\s*(\\d+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
            // The pattern starts with a line break, so it matches a header of exactly this name
            // and not one that merely ends with it. The status line stands before the first
            // header, so that header has a line break in front of it too.
            const auto m = header.match(QString::fromLatin1(bytes.left(split)));
            length = m.hasMatch() ? m.captured(1).toLongLong() : -1;
        }
        // The 4 is the blank line's own two line breaks: headers of 100 bytes and a length of 50
        // are whole at 154 bytes.
        if (split >= 0 && length >= 0 && bytes.size() - split - 4 >= length) {
            break;
        }
    }
    // Set after a timeout as well, so a time alone does not prove that a whole answer came.
    out.ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    // "HTTP/1.1 " is nine characters long, so the three digits of the status start at index 9. An
    // answer whose headers never ended keeps status 0.
    if (bytes.startsWith("HTTP/1.1 ") && split > 0) {
        out.status = bytes.mid(9, 3).toInt();
        out.body = bytes.mid(split + 4);
    }
    return out;
}

// Tests the condition at least once, then again after each 50 ms sleep. The time limit is looked
// at between tests, so a condition that blocks can overrun it. Many callers ignore the result and
// go on with whatever state was reached, which their printed counts then show.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

// noctad on a configuration of its own, on a free port of 127.0.0.1, for as long as it lives.
class Service {
public:
    // Lets noctad end in its own way first, since QProcess would kill a process that is still
    // running when it is destroyed. Callers declare their cameras before the Service, so the
    // service is gone before the devices it has open.
    ~Service() { stop(); }

    // Writes the configuration, starts noctad and learns its port from what it prints, because the
    // configuration asks for port 0 and the system then picks a free one. On failure the caller
    // must not use port().
    bool start(const QByteArray& lines) {
        if (!write(lines)) {
            return false;
        }
        // Runs in the child before noctad is loaded, so it has to be set before start(). The
        // kernel then sends SIGTERM to noctad when the thread that started it ends, and a bench
        // that crashes leaves no service behind.
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process_.start(QStringLiteral(NOCTAD_EXE),
                       {QStringLiteral("--config"), dir_.filePath(QStringLiteral("noctad.ini"))});
        static const QRegularExpression listening(QStringLiteral("listening on port (\\d+)"));
        QString said;
        // Also stops when the process has ended, so a rejected configuration fails at once and not
        // after 10 s. The text is gathered over all reads, so a message that arrives in two pieces
        // still matches.
        const bool up = waitFor(
            [&] {
                process_.waitForReadyRead(50);
                said += QString::fromUtf8(process_.readAllStandardError());
                return listening.match(said).hasMatch() || process_.state() == QProcess::NotRunning;
            },
            10'000);
        const auto m = listening.match(said);
        // The wait is also satisfied by an exit, so the match is checked apart from it; the text
        // printed on failure is noctad's own explanation.
        if (!up || !m.hasMatch()) {
            std::fprintf(stderr, "noctad did not start: %s\n", qPrintable(said));
            return false;
        }
        port_ = static_cast<quint16>(m.captured(1).toUInt());
        return true;
    }

    // The configuration rewritten with `lines` and SIGHUP sent: milliseconds until noctad says
    // which lines it kept, or -1.
    double reload(const QByteArray& lines) {
        if (!write(lines)) {
            return -1;
        }
        // Throws away older output, so that the message of an earlier reload is not taken for the
        // answer to this one.
        process_.readAllStandardError();
        QElapsedTimer t;
        t.start();
        ::kill(static_cast<pid_t>(process_.processId()), SIGHUP);
        QString said;
        const bool done = waitFor(
            [&] {
                // A try that finds nothing is followed by the 50 ms sleep in waitFor, so the time
                // returned is known to about that step.
                process_.waitForReadyRead(5);
                said += QString::fromUtf8(process_.readAllStandardError());
                return said.contains(QStringLiteral("lines kept:"));
            },
            30'000);
        if (!done) {
            std::fprintf(stderr, "noctad did not reload: %s\n", qPrintable(said));
            return -1;
        }
        return static_cast<double>(t.nsecsElapsed()) / 1e6;
    }

    // Sends SIGTERM, allows 10 s for an orderly end and then kills. A process that is not running
    // is left alone, so calling this again, or after a failed start, does nothing.
    void stop() {
        if (process_.state() == QProcess::NotRunning) {
            return;
        }
        process_.terminate();
        if (!process_.waitForFinished(10'000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }

    // Has a meaning only after start() returned true; before that it is 0.
    quint16 port() const { return port_; }

    // The resident memory of the process, in MiB (VmRSS); 0 when the system does not tell.
    double rssMiB() const {
        // Reads the memory of noctad's process, not that of the bench. A line "VmRSS: 20480 kB"
        // leaves "20480 kB" after the cut and the trim, and gives 20.0.
        QFile status(QStringLiteral("/proc/%1/status").arg(process_.processId()));
        if (!status.open(QIODevice::ReadOnly)) {
            return 0;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) {
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
            }
        }
        return 0;
    }

    // Counts the cameras that the service itself reports as up. A failed request or a body that is
    // not JSON gives an empty list and so 0, which lets a waiting loop simply try again.
    int camerasUp() const {
        const QJsonArray cameras =
            QJsonDocument::fromJson(request(port_, "GET", "/api/v1/cameras").body)
                .object()
                .value(QStringLiteral("cameras"))
                .toArray();
        int up = 0;
        for (const QJsonValue& c : cameras) {
            up += c.toObject().value(QStringLiteral("up")).toBool() ? 1 : 0;
        }
        return up;
    }

    // Looks at the first line alone, which suits a configuration of one line. The result is 0 when
    // there was no answer, no line or no cycle time yet, so callers treat 0 as nothing measured.
    double lastCycle() const {
        const QJsonArray lines =
            QJsonDocument::fromJson(request(port_, "GET", "/api/v1/lines").body)
                .object()
                .value(QStringLiteral("lines"))
                .toArray();
        return lines.isEmpty()
                   ? 0
                   : lines[0].toObject().value(QStringLiteral("lastPollCycleSeconds")).toDouble();
    }

private:
    // Replaces the whole file, with the service's own section always first. The file is closed
    // when this returns, so the new text has been handed to the system before noctad is started or
    // gets its SIGHUP.
    bool write(const QByteArray& lines) {
        QFile ini(dir_.filePath(QStringLiteral("noctad.ini")));
        if (!ini.open(QIODevice::WriteOnly) ||
            ini.write("[Service]\nListen=127.0.0.1:0\n\n" + lines) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(ini.fileName()));
            return false;
        }
        return true;
    }

    // Members are destroyed in reverse order, so the directory with the configuration is removed
    // after the process object has gone.
    QTemporaryDir dir_;
    QProcess process_;
    // Read once in start(); a reload keeps using it.
    quint16 port_ = 0;
};

// One section of the configuration. The cameras are written as a range starting at 1, so 10 gives
// "Cameras=1-10" and must match a bus() of the same count on that device. The section ends with a
// blank line, and sections can be joined as they are.
QByteArray lineSection(const QString& name, const QString& device, int speed, int cameras,
                       int pollSeconds) {
    return "[Line " + name.toUtf8() + "]\nDevice=" + device.toUtf8() +
           "\nSpeed=" + QByteArray::number(speed) + "\nRS485=0\nAddressed=1\nCameras=1-" +
           QByteArray::number(cameras) + "\nPollSeconds=" + QByteArray::number(pollSeconds) +
           "\n\n";
}

// One virtual camera that also answers for its neighbours: bus(3) has address 1 and neighbours 2
// and 3, while bus(1) has no neighbours. Addresses are single bytes, so the count must stay within
// 255.
nocta::camsim::CameraConfig bus(int cameras) {
    nocta::camsim::CameraConfig config;
    config.address = 1;
    for (int a = 2; a <= cameras; ++a) {
        config.neighbours.push_back(static_cast<std::uint8_t>(a));
    }
    return config;
}

// `n` addressed readbacks on the line at their least: six request bytes, the first five each
// followed by the link's pause as measured in this run, and nine reply bytes at ten bits a byte
// (the pty takes the request's bytes at once).
nocta::bench::LineFloor readbackFloor(int baud, int n = 1) {
    // Measured at the first call and then kept, so every floor in one run of the bench rests on
    // the same pause.
    static const double pauseMs = nocta::bench::measuredPauseMs();
    nocta::bench::LineFloor floor;
    floor.baud = baud;
    floor.pauseMs = pauseMs;
    // For 32 cameras this gives 160 pauses, 288 reply bytes and 192 request bytes.
    floor.pauses = 5 * n;
    floor.cameraBytes = 9 * n;
    floor.pcBytes = 6 * n;
    return floor;
}

// Times the service's cycles from outside by watching the cycle length it reports. Each pair of
// baud and camera count gets a new camera and a new service, and a pair that cannot start is
// skipped while the others still run.
void pollCycles() {
    std::printf(
        "\nPoll cycle, one line, paced virtual cameras, Addressed=1, RS485=0, "
        "PollSeconds=1 (median of 5 cycles)\n");
    std::printf("%7s %4s %12s %12s %8s %14s\n", "baud", "N", "cycle ms", "floor ms", "ratio",
                "per camera ms");
    for (const int baud : {9600, 115200}) {
        for (const int n : {1, 10, 32}) {
            PacedCamera camera(baud);
            if (!camera.start(bus(n))) {
                continue;
            }
            Service service;
            if (!service.start(lineSection(QStringLiteral("bus"), camera.device(), baud, n, 1))) {
                continue;
            }
            std::vector<double> cycles;
            // The value seen before the loop, so that a cycle which ended earlier is not counted
            // as a new one.
            double seen = service.lastCycle();
            bool first = true;
            waitFor(
                [&] {
                    // The service keeps reporting the last length until the next cycle ends, so a
                    // changed value marks a new cycle. Zero means that no length was available.
                    const double c = service.lastCycle();
                    if (c > 0 && c != seen) {
                        seen = c;
                        if (!first) {  // the first cycle opens the line
                            cycles.push_back(c * 1000.0);
                        }
                        first = false;
                    }
                    // Stops at five cycles or after 120 s; in the second case the median is of
                    // fewer, and the printed row says so.
                    return cycles.size() >= 5;
                },
                120'000);
            const double cycle = nocta::bench::median(cycles);
            const nocta::bench::LineFloor lineFloor = readbackFloor(baud, n);
            const double floor = lineFloor.ms();
            // The last figure is the cycle shared out over the cameras: 320 ms for 10 cameras is
            // 32 ms each.
            std::printf("%7d %4d %12.1f %12.1f %8.3f %14.2f%s\n", baud, n, cycle, floor,
                        nocta::bench::ratio(cycle, floor), cycle / n,
                        cycles.size() < 5 ? "  (fewer than 5 cycles)" : "");
            std::printf("%12s floor %s\n", "", lineFloor.parts().c_str());
            // Output to a file or a pipe is held back in a buffer; flushing shows each row as soon
            // as it is measured.
            std::fflush(stdout);
        }
    }
}

// The figures of one scrape test. When a camera or the service cannot start it is returned with
// zeros, and the number of cameras up then shows that nothing was measured.
struct Scrape {
    double ms = 0;
    double referenceMs = 0;
    qsizetype bytes = 0;
    double rssMiB = 0;
    int up = 0;
};

// /metrics with `lines` lines of `perLine` unpaced cameras each, once every camera has answered:
// the median of 50 scrapes, against GET /api/v1/lines (a short answer) in the same run.
Scrape scrape(int lines, int perLine) {
    Scrape out;
    // Declared before the service so that the devices outlive it. The pointers keep each camera at
    // a fixed address while the vector grows.
    std::vector<std::unique_ptr<PacedCamera>> cameras;
    QByteArray sections;
    for (int l = 0; l < lines; ++l) {
        auto camera = std::make_unique<PacedCamera>(115200, nocta::camsim::FaultPlan{},
                                                    PacedCamera::Pacing::None);
        if (!camera->start(bus(perLine))) {
            return out;
        }
        // Line names count from l0, and each line has a camera object and a device of its own.
        sections += lineSection(QStringLiteral("l%1").arg(l), camera->device(), 115200, perLine, 1);
        cameras.push_back(std::move(camera));
    }
    Service service;
    if (!service.start(sections)) {
        return out;
    }
    // After 60 s the test goes on even if some cameras have not answered; the count taken next
    // tells how many had.
    waitFor([&] { return service.camerasUp() == lines * perLine; }, 60'000);
    out.up = service.camerasUp();
    std::vector<double> scrapes;
    std::vector<double> references;
    // Scrape and reference take turns, so a change in the machine's load during the test falls on
    // both and disturbs their ratio less.
    for (int i = 0; i < 50; ++i) {
        const HttpAnswer metrics = request(service.port(), "GET", "/metrics");
        scrapes.push_back(metrics.ms);
        out.bytes = metrics.body.size();
        references.push_back(request(service.port(), "GET", "/api/v1/lines").ms);
    }
    out.ms = nocta::bench::median(scrapes);
    out.referenceMs = nocta::bench::median(references);
    // Read while the service still runs and after all the scrapes, so it includes what serving
    // them left in memory.
    out.rssMiB = service.rssMiB();
    return out;
}

// The metrics' text alone, built from a board in this process: `cameras` answering cameras on lines
// of 32, each with a profile; the median of 50 serialisations, in milliseconds.
double serialiseMs(int cameras) {
    // The board is filled directly, with no service, line or HTTP involved, so the time is that of
    // making the text.
    nocta::StatusBoard board;
    nocta::ServiceMetrics metrics(board, QStringLiteral("bench"));
    for (int c = 0; c < cameras; ++c) {
        nocta::CameraStatus status;
        // Camera 33, counted from 0, lands on line l1 at address 2: 33 / 32 is 1 and 1 + 33 % 32
        // is 2. Addresses start again at 1 on each line.
        status.line = QStringLiteral("l%1").arg(c / 32);
        status.address = 1 + c % 32;
        status.up = true;
        status.lastReplyMs = 1'800'000'000'000;
        status.settings = nocta::CameraSettings{};
        status.hasProfile = true;
        board.setCamera(status);
    }
    std::vector<double> runs;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        // The text itself is not needed. The clock is read before the string goes out of scope, so
        // freeing it is not part of the time.
        [[maybe_unused]] const std::string text = metrics.scrape();
        runs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    return nocta::bench::median(runs);
}

void scrapes() {
    std::printf(
        "\n/metrics while the lines poll (unpaced cameras at 115200, PollSeconds=1), "
        "median of 50; reference: GET /api/v1/lines in the same run\n");
    std::printf("%8s %6s %10s %12s %10s %8s %14s %10s\n", "cameras", "up", "text KiB", "scrape ms",
                "ref ms", "ratio", "serialise ms", "RSS MiB");
    // The two sizes are 1 camera on one line and 8 x 32 = 256 cameras.
    for (const auto& [lines, perLine] : {std::pair{1, 1}, std::pair{8, 32}}) {
        const Scrape s = scrape(lines, perLine);
        // scrape() has returned by now and its service has stopped, so the serialising measured
        // here does not compete with noctad for the processor.
        std::printf("%8d %6d %10.1f %12.3f %10.3f %8.2f %14.3f %10.1f\n", lines * perLine, s.up,
                    static_cast<double>(s.bytes) / 1024.0, s.ms, s.referenceMs,
                    nocta::bench::ratio(s.ms, s.referenceMs), serialiseMs(lines * perLine),
                    s.rssMiB);
        std::fflush(stdout);
    }
}

// The p-th percentile of `runs` (nearest rank); 0 when there are none.
double percentile(std::vector<double> runs, double p) {
    // Without this guard the clamp would get an upper bound of 0 below its lower bound of 1, and
    // the index would point at nothing.
    if (runs.empty()) {
        return 0;
    }
    std::sort(runs.begin(), runs.end());
    // With 50 runs the 99th percentile is ceil(49.5) = 50, and with 10 runs ceil(9.9) = 10: the
    // longest run in both cases. The clamp below turns rank 0, for p = 0, into the first value.
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * runs.size()));
    return runs[std::clamp<std::size_t>(rank, 1, runs.size()) - 1];
}

// A POST readback through the service while it polls both cameras of the line every second,
// against `nocta-cli readback` on the same paced camera, the service stopped for the tool's turn
// (the port is one program's at a time).
void readbacks() {
    constexpr int kRuns = 50;
    constexpr int kBaud = 9600;
    std::printf(
        "\nOne readback of one of two paced cameras at %d baud, addressed, %d runs, the "
        "service polling (PollSeconds=1)\n",
        kBaud, kRuns);
    PacedCamera camera(kBaud);
    if (!camera.start(bus(2))) {
        return;
    }
    // Declared outside the block below, because the times must survive the service whose end frees
    // the line for the tool.
    std::vector<double> api;
    {
        Service service;
        if (!service.start(lineSection(QStringLiteral("bus"), camera.device(), kBaud, 2, 1))) {
            return;
        }
        // Waits until both cameras are up, so that opening the line and the first polls do not
        // count in the times.
        waitFor([&] { return service.camerasUp() == 2; }, 30'000);
        for (int i = 0; i < kRuns; ++i) {
            const HttpAnswer a =
                request(service.port(), "POST", "/api/v1/lines/bus/cameras/1/readback");
            // Failed requests are left out of the times; the number answered is printed beside the
            // median.
            if (a.status == 200) {
                api.push_back(a.ms);
            }
        }
    }
    std::vector<double> cli;
    // A fifth as many runs as through the API, 10 against 50, each one starting a new process.
    for (int i = 0; i < kRuns / 5; ++i) {
        QProcess tool;
        QElapsedTimer t;
        // The clock starts before the process does, so the tool's time includes loading it and
        // opening the line.
        t.start();
        tool.start(QStringLiteral(NOCTA_CLI_EXE),
                   {QStringLiteral("--device"), camera.device(), QStringLiteral("--speed"),
                    QString::number(kBaud), QStringLiteral("--address"), QStringLiteral("1"),
                    QStringLiteral("readback")});
        // A run counts only when the tool ended within 30 s with exit code 0.
        if (tool.waitForFinished(30'000) && tool.exitCode() == 0) {
            cli.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
    }
    const nocta::bench::LineFloor lineFloor = readbackFloor(kBaud);
    const double floor = lineFloor.ms();
    std::printf("floor %s\n", lineFloor.parts().c_str());
    std::printf("%-34s %10s %10s %8s\n", "", "median ms", "p99 ms", "x floor");
    std::printf("%-34s %10.1f %10s %8.3f\n", "floor on the line", floor, "", 1.0);
    std::printf("%-34s %10.1f %10.1f %8.3f  (%zu answered)\n", "POST .../readback (noctad)",
                nocta::bench::median(api), percentile(api, 99),
                nocta::bench::ratio(nocta::bench::median(api), floor), api.size());
    std::printf("%-34s %10.1f %10.1f %8.3f  (%zu answered)\n", "nocta-cli readback (process)",
                nocta::bench::median(cli), percentile(cli, 99),
                nocta::bench::ratio(nocta::bench::median(cli), floor), cli.size());
    // Below 1 the service answers faster than the tool.
    std::printf("API against the tool: %.3f (goal <= 1.0)\n",
                nocta::bench::ratio(nocta::bench::median(api), nocta::bench::median(cli)));
}

// The longest a camera waits for its poll while sixteen clients loop readbacks of another on the
// same paced line at 115200 baud, PollSeconds=2; read from the camera's lastPoll every 50 ms.
void pollAgeUnderLoad() {
    // These settings belong together: the poll interval is repeated in the configuration, in the
    // heading and in the goal, which prints as 2.2 s.
    constexpr int kBaud = 115200;
    constexpr int kPollSeconds = 2;
    constexpr int kClients = 16;
    constexpr int kSeconds = 20;
    std::printf(
        "\nCamera 2's longest poll age while %d clients loop readbacks of camera 1 for %d s "
        "(paced, %d baud, PollSeconds=%d)\n",
        kClients, kSeconds, kBaud, kPollSeconds);
    PacedCamera camera(kBaud);
    if (!camera.start(bus(2))) {
        return;
    }
    Service service;
    if (!service.start(
            lineSection(QStringLiteral("bus"), camera.device(), kBaud, 2, kPollSeconds))) {
        return;
    }
    waitFor([&] { return service.camerasUp() == 2; }, 30'000);
    // Atomic because the sixteen client threads read the flag and raise the count while this
    // thread goes on.
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        // The threads hold the service, the flag and the count by reference, so they must be
        // joined before any of these goes out of scope. Each request uses its own socket, so the
        // clients share no connection.
        clients.emplace_back([&] {
            while (!done) {
                if (request(service.port(), "POST", "/api/v1/lines/bus/cameras/1/readback")
                        .status == 200) {
                    ++answered;
                }
            }
        });
    }
    double longest = 0;
    QElapsedTimer t;
    t.start();
    // The age is read through the same API the clients are loading, so samples come every 50 ms
    // plus the time of one request.
    while (t.elapsed() < kSeconds * 1000) {
        const QJsonObject cam =
            QJsonDocument::fromJson(
                request(service.port(), "GET", "/api/v1/lines/bus/cameras/2").body)
                .object();
        const QDateTime last = QDateTime::fromString(
            cam.value(QStringLiteral("lastPoll")).toString(), Qt::ISODateWithMs);
        // A request that failed, or a camera without a last poll, gives an invalid date and is
        // skipped.
        if (last.isValid()) {
            // The age grows until the next poll and then drops, so the largest sample is near the
            // longest gap between two polls.
            longest = std::max(
                longest,
                static_cast<double>(last.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0);
        }
        QThread::msleep(50);
    }
    // The flag must be set before the joins, or they would wait for ever. Each client still
    // finishes the request it has begun, and destroying a thread that was not joined would end the
    // program.
    done = true;
    for (auto& c : clients) {
        c.join();
    }
    std::printf("%-30s %8.2f s  (PollSeconds %d, goal <= %.1f s; %.2f x PollSeconds)\n",
                "longest poll age", longest, kPollSeconds, kPollSeconds + 0.2,
                nocta::bench::ratio(longest, kPollSeconds));
    std::printf("%-30s %8d in %d s\n", "readbacks of camera 1 answered", answered.load(), kSeconds);
}

// /metrics of 256 cameras through noctad against the same front serving that text as a
// constant, in this process: what building the text costs beyond the HTTP round trip.
void scrapeAgainstConstant() {
    std::printf(
        "\n/metrics of 256 cameras against the same HTTP front serving the same text as a "
        "constant (median of 50)\n");
    // Eight lines of 32 cameras, unpaced so that the line speed does not hold back the polling.
    std::vector<std::unique_ptr<PacedCamera>> cameras;
    QByteArray sections;
    for (int l = 0; l < 8; ++l) {
        cameras.push_back(std::make_unique<PacedCamera>(115200, nocta::camsim::FaultPlan{},
                                                        PacedCamera::Pacing::None));
        if (!cameras.back()->start(bus(32))) {
            return;
        }
        sections +=
            lineSection(QStringLiteral("l%1").arg(l), cameras.back()->device(), 115200, 32, 1);
    }
    Service service;
    if (!service.start(sections)) {
        return;
    }
    waitFor([&] { return service.camerasUp() == 256; }, 60'000);
    // One copy of the text, taken after the wait for all 256 cameras, so that the constant server
    // sends an answer of about the size noctad sends.
    const QByteArray text = request(service.port(), "GET", "/metrics").body;
    nocta::HttpServer constant;
    nocta::HttpServer::Handler handler;
    // The handler holds the text by reference, so the text must outlive the server. It answers
    // every request with that text, whatever the path.
    handler.handle = [&text](const nocta::HttpRequest&,
                             const auto&) -> std::optional<nocta::ApiAnswer> {
        nocta::ApiAnswer a;
        a.body = text;
        a.mimeType = "text/plain; version=0.0.4; charset=utf-8";
        return a;
    };
    QString error;
    if (!constant.start({}, handler, error)) {
        std::printf("the constant server did not start: %s\n", qPrintable(error));
        return;
    }
    std::vector<double> served;
    std::vector<double> fixed;
    // The two servers are asked in turn, so both meet the same load on the machine.
    for (int i = 0; i < 50; ++i) {
        served.push_back(request(service.port(), "GET", "/metrics").ms);
        fixed.push_back(request(constant.port(), "GET", "/metrics").ms);
    }
    // Both times contain the same HTTP round trip, so the difference between them is what noctad
    // spends on making the text.
    const double a = nocta::bench::median(served);
    const double b = nocta::bench::median(fixed);
    std::printf("%-30s %8.3f ms  (%.1f KiB; goal <= 5 ms)\n", "noctad /metrics", a,
                static_cast<double>(text.size()) / 1024.0);
    std::printf("%-30s %8.3f ms  ratio %.2f\n", "the constant text", b, nocta::bench::ratio(a, b));
    constant.stop({}, std::chrono::milliseconds(0));
}

// The service's memory after each fault a client can make, one service on one unpaced camera.
void faultMemory() {
    std::printf("\nnoctad's memory under clients that are not polite (goal <= 64 MiB each)\n");
    PacedCamera camera(115200, {}, PacedCamera::Pacing::None);
    if (!camera.start(bus(1))) {
        return;
    }
    // One service takes all the faults in turn, so each figure also includes whatever the earlier
    // ones left in its memory.
    Service service;
    if (!service.start(lineSection(QStringLiteral("bus"), camera.device(), 115200, 1, 1))) {
        return;
    }
    waitFor([&] { return service.camerasUp() == 1; }, 30'000);
    std::printf("%-44s %8.1f MiB\n", "at rest", service.rssMiB());
    // Opens the connections and returns their sockets. The caller keeps them until its block ends,
    // so they are still open while the memory is read and are closed before the next fault begins.
    const auto raw = [&](const QByteArray& head, qint64 bodyBytes, int clients) {
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int i = 0; i < clients; ++i) {
            auto s = std::make_unique<QTcpSocket>();
            s->connectToHost(QHostAddress::LocalHost, service.port());
            s->waitForConnected(2000);
            s->write(head);
            sockets.push_back(std::move(s));
        }
        const QByteArray chunk(1 << 20, 'x');
        // Gives each socket one chunk of 1 MiB per round, so the bodies grow side by side; a body
        // size of 0 skips the loop.
        for (qint64 sent = 0; sent < bodyBytes; sent += chunk.size()) {
            for (auto& s : sockets) {
                // The server may close a connection in the middle of a body; such a socket is
                // passed over and the others go on.
                if (s->state() == QAbstractSocket::ConnectedState) {
                    s->write(chunk);
                    // Waits at most 20 ms for each chunk, so a server that has stopped reading
                    // cannot hold up the test.
                    s->waitForBytesWritten(20);
                }
            }
        }
        QThread::msleep(200);
        return sockets;
    };
    {
        // Each of the four requests announces 256 MiB, while at most 64 MiB of each body is
        // offered, so the requests remain unfinished when the memory is read.
        auto s =
            raw("POST /api/v1/lines/bus/cameras/1/settings HTTP/1.1\r\nHost: x\r\n"
                "Content-Length: 268435456\r\n\r\n",
                64 << 20, 4);
        std::printf("%-44s %8.1f MiB\n", "four 256 MiB bodies", service.rssMiB());
    }
    {
        auto s = raw("GET /metrics HTTP/1.1\r\nX-Big: " + QByteArray(256 << 20, 'a'), 0, 1);
        std::printf("%-44s %8.1f MiB\n", "a 256 MiB header", service.rssMiB());
    }
    {
        QByteArray pipelined;
        for (int i = 0; i < 20'000; ++i) {
            pipelined += "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n";
        }
        auto s = raw(pipelined, 0, 1);
        QThread::msleep(1000);
        std::printf("%-44s %8.1f MiB\n", "20000 pipelined requests never read", service.rssMiB());
    }
    {
        auto s = raw({}, 0, 1100);
        std::printf("%-44s %8.1f MiB\n", "1100 idle connections", service.rssMiB());
    }
}

// What picture checks cost: one check's time at 115200 (all rows) and at 9600 (72 rows) on a
// paced camera, as a share of the line's hour for 32 cameras at PictureSeconds=3600; and the
// service's memory with 32 cameras' frames and baselines held.
void pictureChecks() {
    std::printf(
        "\nPicture checks: one check's time (paced, median of 3), and 32 cameras at "
        "PictureSeconds=3600\n");
    std::printf("%7s %6s %12s %18s %12s\n", "baud", "rows", "check s", "32 cameras s/h",
                "line share");
    // All 288 rows at the fast speed and 72 at the slow one. The pixels of 72 rows take 72 x 752 x
    // 10 / 9600 = 56.4 s, just under the 60 s that request() waits in silence, so more rows at
    // 9600 need a longer wait there.
    for (const auto& [baud, rows] : {std::pair{115200, 288}, std::pair{9600, 72}}) {
        PacedCamera camera(baud);
        if (!camera.start(bus(1))) {
            continue;
        }
        Service service;
        // The added keys follow the section's closing blank line, but no new header comes between,
        // so they still belong to this line's section. lineSection() must therefore come first and
        // be the last section.
        if (!service.start(lineSection(QStringLiteral("bus"), camera.device(), baud, 1, 10) +
                           "PictureSeconds=86400\nPictureRows=" + QByteArray::number(rows) +
                           "\nFrameMaxSeconds=600\n")) {
            continue;
        }
        waitFor([&] { return service.camerasUp() == 1; }, 30'000);
        std::vector<double> runs;
        for (int i = 0; i < 3; ++i) {
            const HttpAnswer a =
                request(service.port(), "POST", "/api/v1/lines/bus/cameras/1/picture/check");
            // Only checks answered with 200 count, so the median may be of fewer than three.
            if (a.status == 200) {
                runs.push_back(a.ms / 1000.0);
            }
        }
        const double one = nocta::bench::median(runs);
        // A check of 20 s would make 640 s an hour for 32 cameras, which is 17.8 % of the line's
        // time.
        std::printf("%7d %6d %12.2f %18.0f %11.1f%%\n", baud, rows, one, 32 * one,
                    100.0 * 32 * one / 3600.0);
        std::fflush(stdout);
    }
    std::vector<std::unique_ptr<PacedCamera>> cameras;
    // Unpaced, because this part measures memory and not time.
    PacedCamera camera(921600, {}, PacedCamera::Pacing::None);
    if (!camera.start(bus(32))) {
        return;
    }
    Service service;
    if (!service.start(lineSection(QStringLiteral("bus"), camera.device(), 921600, 32, 10) +
                       "PictureSeconds=86400\n")) {
        return;
    }
    waitFor([&] { return service.camerasUp() == 32; }, 60'000);
    // Taken once the cameras are up and before the requests below, so the difference between the
    // two figures is what the checks added.
    const double before = service.rssMiB();
    // The baseline is asked for before the check, one camera after the other, since each request
    // blocks until it is answered or gives up.
    for (int a = 1; a <= 32; ++a) {
        request(service.port(), "POST",
                "/api/v1/lines/bus/cameras/" + QByteArray::number(a) + "/picture/baseline");
        request(service.port(), "POST",
                "/api/v1/lines/bus/cameras/" + QByteArray::number(a) + "/picture/check");
    }
    std::printf("%-44s %8.1f MiB (before the checks %.1f MiB)\n",
                "RSS with 32 cameras' frames and baselines", service.rssMiB(), before);
}

// A reload with 256 cameras on 8 lines (unpaced, 921600 baud, PollSeconds=1): how long noctad
// takes from SIGHUP to the lines running again, changing one line each time; and the longest
// poll age on the 7 lines it keeps, over the reloads against the same span without one.
void reloads() {
    // The number of cameras in the heading and the wait is kLines x kPerLine, here 256; the line
    // changed by a reload is the last one, l8.
    constexpr int kLines = 8;
    constexpr int kPerLine = 32;
    constexpr int kReloads = 5;
    std::printf("\nReload with %d cameras on %d lines, one line changed each time (median of %d)\n",
                kLines * kPerLine, kLines, kReloads);
    std::vector<std::unique_ptr<PacedCamera>> cameras;
    for (int l = 0; l < kLines; ++l) {
        cameras.push_back(std::make_unique<PacedCamera>(921600, nocta::camsim::FaultPlan{},
                                                        PacedCamera::Pacing::None));
        if (!cameras.back()->start(bus(kPerLine))) {
            return;
        }
    }
    // Makes the configuration for all lines, where only the last line's poll interval depends on
    // the argument. The text of the other seven stays the same from one reload to the next, which
    // is what lets them be compared as kept lines.
    const auto config = [&](int lastPollSeconds) {
        QByteArray lines;
        for (int l = 0; l < kLines; ++l) {
            lines += lineSection(QStringLiteral("l%1").arg(l + 1), cameras[l]->device(), 921600,
                                 kPerLine, l + 1 == kLines ? lastPollSeconds : 1);
        }
        return lines;
    };
    Service service;
    if (!service.start(config(1))) {
        return;
    }
    waitFor([&] { return service.camerasUp() == kLines * kPerLine; }, 60'000);
    // The longest age of a last poll on the kept lines, sampled every 20 ms while `during` runs.
    const auto longestAge = [&](const std::function<void()>& during) {
        // The sampler runs in a thread of its own while the work runs in this one. The longest age
        // needs no lock, because only the sampler writes it and it is read after the join.
        std::atomic<bool> done{false};
        double longest = 0;
        std::thread sampler([&] {
            while (!done) {
                const QJsonArray all =
                    QJsonDocument::fromJson(request(service.port(), "GET", "/api/v1/cameras").body)
                        .object()
                        .value(QStringLiteral("cameras"))
                        .toArray();
                // The time is taken after the answer has arrived, so the request's own duration
                // counts in the age.
                const QDateTime now = QDateTime::currentDateTimeUtc();
                for (const QJsonValue& v : all) {
                    const QJsonObject c = v.toObject();
                    // Leaves out the changed line, whose polling is expected to be disturbed; the
                    // figure is about the others.
                    if (c.value(QStringLiteral("line")).toString() ==
                        QStringLiteral("l%1").arg(kLines)) {
                        continue;
                    }
                    const QDateTime last = QDateTime::fromString(
                        c.value(QStringLiteral("lastPoll")).toString(), Qt::ISODateWithMs);
                    if (last.isValid()) {
                        longest =
                            std::max(longest, static_cast<double>(last.msecsTo(now)) / 1000.0);
                    }
                }
                QThread::msleep(20);
            }
        });
        during();
        // Set before the join, which would otherwise not return; the sampler ends after its
        // current round.
        done = true;
        sampler.join();
        return longest;
    };
    // The comparison without a reload lasts 5 x 1500 ms = 7.5 s, the same as the pauses of 500 and
    // 1000 ms around the five reloads below.
    const double quiet = longestAge([] { QThread::msleep(kReloads * 1500); });
    std::vector<double> times;
    const double reloading = longestAge([&] {
        for (int i = 0; i < kReloads; ++i) {
            QThread::msleep(500);
            // The interval goes 2, 1, 2, 1, 2, and the service started with 1, so each reload
            // really changes the last line. A failed reload gives -1 and is left out of the times.
            if (const double ms = service.reload(config(i % 2 == 0 ? 2 : 1)); ms >= 0) {
                times.push_back(ms);
            }
            QThread::msleep(1000);
        }
    });
    std::printf("%-44s %8.1f ms  (%zu of %d reloads)\n", "SIGHUP to the lines running",
                nocta::bench::median(times), times.size(), kReloads);
    std::printf("%-44s %8.2f s   (without a reload %.2f s; goal: no more)\n",
                "longest poll age on the kept lines", reloading, quiet);
}

}  // namespace

int main(int argc, char** argv) {
    // The names accepted on the command line with the function behind each. Their order here is
    // the order in which they run when none is named, and the usage text is built from the same
    // table, so a new row needs an entry only here.
    const std::vector<std::pair<const char*, void (*)()>> rows = {
        {"pollCycles", pollCycles},
        {"scrapes", scrapes},
        {"readbacks", readbacks},
        {"pollAgeUnderLoad", pollAgeUnderLoad},
        {"scrapeAgainstConstant", scrapeAgainstConstant},
        {"faultMemory", faultMemory},
        {"pictureChecks", pictureChecks},
        {"reloads", reloads},
    };
    std::string usage = "usage: nocta-service-bench [ROW...]   (every row without one)\nrows:";
    for (const auto& [name, row] : rows) {
        usage += std::string(" ") + name;
    }
    usage += "\n";
    if (nocta::bench::helpAsked(argc, argv, usage.c_str())) {
        return 0;
    }
    std::vector<void (*)()> chosen;
    // All names are checked before anything runs, so a mistyped one ends with the usage text and
    // exit code 2 and not after minutes of measuring. Rows run in the order given, and a name
    // given twice runs twice.
    for (int i = 1; i < argc; ++i) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) {
            return std::strcmp(r.first, argv[i]) == 0;
        });
        if (row == rows.end()) {
            std::fputs(usage.c_str(), stderr);
            return 2;
        }
        chosen.push_back(row->second);
    }
    // No names means every row, in the table's order.
    if (chosen.empty()) {
        for (const auto& [name, row] : rows) {
            chosen.push_back(row);
        }
    }
    // Created before any row runs, since the rows use Qt's processes and sockets.
    QCoreApplication app(argc, argv);
    std::printf("noctad benchmark; load average: %s\n", nocta::bench::loadLine().c_str());
    std::printf(
        "goals (reported): poll cycle within 1.10 x floor; scrape under 5 ms for 256 "
        "cameras\n");
    // Each row that needs cameras or a service makes its own and ends them before it returns, so
    // the rows can be run alone or in any order.
    for (const auto row : chosen) {
        row();
    }
    std::printf("\nload average at the end: %s\n", nocta::bench::loadLine().c_str());
    return 0;
}
