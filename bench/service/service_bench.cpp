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

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using nocta::bench::PacedCamera;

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
    if (!socket.waitForConnected(5000)) {
        return out;
    }
    socket.write(method + " " + path +
                 " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    // The answer is whole when its Content-Length has come (the server may keep the
    // connection open regardless).
    QByteArray bytes;
    qsizetype split = -1;
    qsizetype length = -1;
    while (socket.waitForReadyRead(60'000)) {
        bytes += socket.readAll();
        if (split < 0 && (split = bytes.indexOf("\r\n\r\n")) >= 0) {
            static const QRegularExpression header(QStringLiteral("\r\ncontent-length:\\s*(\\d+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
            const auto m = header.match(QString::fromLatin1(bytes.left(split)));
            length = m.hasMatch() ? m.captured(1).toLongLong() : -1;
        }
        if (split >= 0 && length >= 0 && bytes.size() - split - 4 >= length) {
            break;
        }
    }
    out.ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    if (bytes.startsWith("HTTP/1.1 ") && split > 0) {
        out.status = bytes.mid(9, 3).toInt();
        out.body = bytes.mid(split + 4);
    }
    return out;
}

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
    ~Service() { stop(); }

    bool start(const QByteArray& lines) {
        QFile ini(dir_.filePath(QStringLiteral("noctad.ini")));
        if (!ini.open(QIODevice::WriteOnly) ||
            ini.write("[Service]\nListen=127.0.0.1:0\n\n" + lines) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(ini.fileName()));
            return false;
        }
        ini.close();
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process_.start(QStringLiteral(NOCTAD_EXE), {QStringLiteral("--config"), ini.fileName()});
        static const QRegularExpression listening(QStringLiteral("listening on port (\\d+)"));
        QString said;
        const bool up = waitFor(
            [&] {
                process_.waitForReadyRead(50);
                said += QString::fromUtf8(process_.readAllStandardError());
                return listening.match(said).hasMatch() || process_.state() == QProcess::NotRunning;
            },
            10'000);
        const auto m = listening.match(said);
        if (!up || !m.hasMatch()) {
            std::fprintf(stderr, "noctad did not start: %s\n", qPrintable(said));
            return false;
        }
        port_ = static_cast<quint16>(m.captured(1).toUInt());
        return true;
    }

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

    quint16 port() const { return port_; }

    // The resident memory of the process, in MiB (VmRSS); 0 when the system does not tell.
    double rssMiB() const {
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
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};

QByteArray lineSection(const QString& name, const QString& device, int speed, int cameras,
                       int pollSeconds) {
    return "[Line " + name.toUtf8() + "]\nDevice=" + device.toUtf8() +
           "\nSpeed=" + QByteArray::number(speed) + "\nRS485=0\nAddressed=1\nCameras=1-" +
           QByteArray::number(cameras) + "\nPollSeconds=" + QByteArray::number(pollSeconds) +
           "\n\n";
}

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
    static const double pauseMs = nocta::bench::measuredPauseMs();
    nocta::bench::LineFloor floor;
    floor.baud = baud;
    floor.pauseMs = pauseMs;
    floor.pauses = 5 * n;
    floor.cameraBytes = 9 * n;
    floor.pcBytes = 6 * n;
    return floor;
}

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
            double seen = service.lastCycle();
            bool first = true;
            waitFor(
                [&] {
                    const double c = service.lastCycle();
                    if (c > 0 && c != seen) {
                        seen = c;
                        if (!first) {  // the first cycle opens the line
                            cycles.push_back(c * 1000.0);
                        }
                        first = false;
                    }
                    return cycles.size() >= 5;
                },
                120'000);
            const double cycle = nocta::bench::median(cycles);
            const nocta::bench::LineFloor lineFloor = readbackFloor(baud, n);
            const double floor = lineFloor.ms();
            std::printf("%7d %4d %12.1f %12.1f %8.3f %14.2f%s\n", baud, n, cycle, floor,
                        nocta::bench::ratio(cycle, floor), cycle / n,
                        cycles.size() < 5 ? "  (fewer than 5 cycles)" : "");
            std::printf("%12s floor %s\n", "", lineFloor.parts().c_str());
            std::fflush(stdout);
        }
    }
}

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
    std::vector<std::unique_ptr<PacedCamera>> cameras;
    QByteArray sections;
    for (int l = 0; l < lines; ++l) {
        auto camera = std::make_unique<PacedCamera>(115200, nocta::camsim::FaultPlan{},
                                                    PacedCamera::Pacing::None);
        if (!camera->start(bus(perLine))) {
            return out;
        }
        sections += lineSection(QStringLiteral("l%1").arg(l), camera->device(), 115200, perLine, 1);
        cameras.push_back(std::move(camera));
    }
    Service service;
    if (!service.start(sections)) {
        return out;
    }
    waitFor([&] { return service.camerasUp() == lines * perLine; }, 60'000);
    out.up = service.camerasUp();
    std::vector<double> scrapes;
    std::vector<double> references;
    for (int i = 0; i < 50; ++i) {
        const HttpAnswer metrics = request(service.port(), "GET", "/metrics");
        scrapes.push_back(metrics.ms);
        out.bytes = metrics.body.size();
        references.push_back(request(service.port(), "GET", "/api/v1/lines").ms);
    }
    out.ms = nocta::bench::median(scrapes);
    out.referenceMs = nocta::bench::median(references);
    out.rssMiB = service.rssMiB();
    return out;
}

// The metrics' text alone, built from a board in this process: `cameras` answering cameras on lines of 32, each
// with a profile; the median of 50 serialisations, in milliseconds.
double serialiseMs(int cameras) {
    nocta::StatusBoard board;
    nocta::ServiceMetrics metrics(board, QStringLiteral("bench"));
    for (int c = 0; c < cameras; ++c) {
        nocta::CameraStatus status;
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
    for (const auto& [lines, perLine] : {std::pair{1, 1}, std::pair{8, 32}}) {
        const Scrape s = scrape(lines, perLine);
        std::printf("%8d %6d %10.1f %12.3f %10.3f %8.2f %14.3f %10.1f\n", lines * perLine, s.up,
                    static_cast<double>(s.bytes) / 1024.0, s.ms, s.referenceMs,
                    nocta::bench::ratio(s.ms, s.referenceMs), serialiseMs(lines * perLine),
                    s.rssMiB);
        std::fflush(stdout);
    }
}

// A POST readback through the service against `nocta-cli readback` on the same paced camera,
// the service stopped for the tool's turn (the port is one program's at a time).
void readbacks() {
    constexpr int kRuns = 10;
    constexpr int kBaud = 9600;
    std::printf("\nOne readback of one paced camera at %d baud, addressed, median of %d\n", kBaud,
                kRuns);
    PacedCamera camera(kBaud);
    if (!camera.start(bus(1))) {
        return;
    }
    std::vector<double> api;
    {
        Service service;
        // Polls far apart: the line is idle when a request comes.
        if (!service.start(lineSection(QStringLiteral("bus"), camera.device(), kBaud, 1, 86400))) {
            return;
        }
        waitFor([&] { return service.camerasUp() == 1; }, 30'000);
        for (int i = 0; i < kRuns; ++i) {
            const HttpAnswer a =
                request(service.port(), "POST", "/api/v1/lines/bus/cameras/1/readback");
            if (a.status == 200) {
                api.push_back(a.ms);
            }
        }
    }
    std::vector<double> cli;
    for (int i = 0; i < kRuns; ++i) {
        QProcess tool;
        QElapsedTimer t;
        t.start();
        tool.start(QStringLiteral(NOCTA_CLI_EXE),
                   {QStringLiteral("--device"), camera.device(), QStringLiteral("--speed"),
                    QString::number(kBaud), QStringLiteral("--address"), QStringLiteral("1"),
                    QStringLiteral("readback")});
        if (tool.waitForFinished(30'000) && tool.exitCode() == 0) {
            cli.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
    }
    const nocta::bench::LineFloor lineFloor = readbackFloor(kBaud);
    const double floor = lineFloor.ms();
    std::printf("floor %s\n", lineFloor.parts().c_str());
    std::printf("%-34s %10s %8s\n", "", "ms", "x floor");
    std::printf("%-34s %10.1f %8.3f\n", "floor on the line", floor, 1.0);
    std::printf("%-34s %10.1f %8.3f  (%zu answered)\n", "POST .../readback (noctad)",
                nocta::bench::median(api), nocta::bench::ratio(nocta::bench::median(api), floor),
                api.size());
    std::printf("%-34s %10.1f %8.3f  (%zu answered)\n", "nocta-cli readback (whole process)",
                nocta::bench::median(cli), nocta::bench::ratio(nocta::bench::median(cli), floor),
                cli.size());
    std::printf("API against the tool: %.3f\n",
                nocta::bench::ratio(nocta::bench::median(api), nocta::bench::median(cli)));
}

}  // namespace

int main(int argc, char** argv) {
    if (int status = 0; nocta::bench::endsBeforeRunning(
            argc, argv, "usage: nocta-service-bench   (no options; see the README)\n", status)) {
        return status;
    }
    QCoreApplication app(argc, argv);
    std::printf("noctad benchmark; load average: %s\n", nocta::bench::loadLine().c_str());
    std::printf(
        "goals (reported): poll cycle within 1.10 x floor; scrape under 5 ms for 256 "
        "cameras\n");
    pollCycles();
    scrapes();
    readbacks();
    std::printf("\nload average at the end: %s\n", nocta::bench::loadLine().c_str());
    return 0;
}
