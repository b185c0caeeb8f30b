// The monitoring check of seven cameras on one bus, three ways in one run: `check --device` on
// the bus's own port; `check --device` through the share port of a noctad that owns a second,
// identical bus; and `check --service`, which asks that noctad what its polls saw. Each run is
// the whole program as a monitoring system starts it, from start to exit; the ways alternate,
// so a busy spell of the machine falls on each alike. Then the share port's own figure: what an
// address that does not answer costs a scan through it, with the gap its signature gives the
// client, and with the network default a ?gap asks for. Medians; the load is printed. Figures
// only: nothing here is a pass or fail.
//
// Usage: nocta-check-bench [--speeds 9600,115200] [--runs N]
#include "support/bench_figures.h"
#include "support/bench_help.h"
#include "support/paced_camera.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using nocta::bench::median;
using nocta::bench::ratio;

constexpr int kCameras = 7;

const char* const kUsage =
    "usage: nocta-check-bench [--speeds 9600,115200] [--runs N]\n"
    "\n"
    "nocta-cli check of 7 cameras on one bus: on the port, through noctad's share port, and\n"
    "--service (asking noctad); medians of N runs (default 5) at each speed, and the ratio\n"
    "against --service. Then a scan's cost per silent address through the share port, with\n"
    "the gap its signature gives and with ?gap=200.\n";

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

nocta::camsim::CameraConfig bus() {
    nocta::camsim::CameraConfig config;
    config.address = 1;
    for (int a = 2; a <= kCameras; ++a) {
        config.neighbours.push_back(static_cast<std::uint8_t>(a));
    }
    return config;
}

// noctad owning one bus of seven addressed cameras, polled every 10 s, with a share port.
class Service {
public:
    ~Service() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(10'000);
        }
    }

    bool start(const QString& device, int baud) {
        share_ = freePort();
        QFile ini(dir_.filePath(QStringLiteral("noctad.ini")));
        if (!ini.open(QIODevice::WriteOnly)) {
            return false;
        }
        ini.write(QStringLiteral("[Service]\nListen=127.0.0.1:0\n[Line bus]\nDevice=%1\nSpeed=%2\n"
                                 "RS485=0\nAddressed=1\nCameras=1-%3\nPollSeconds=10\n"
                                 "Share=127.0.0.1:%4\nShareQuietMs=200\n")
                      .arg(device)
                      .arg(baud)
                      .arg(kCameras)
                      .arg(share_)
                      .toUtf8());
        ini.close();
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process_.start(QStringLiteral(NOCTAD_EXE), {QStringLiteral("--config"), ini.fileName()});
        static const QRegularExpression listening(QStringLiteral("listening on port (\\d+)"));
        QString said;
        QElapsedTimer clock;
        clock.start();
        while (!listening.match(said).hasMatch() && clock.elapsed() < 10'000 &&
               process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(50);
            said += QString::fromUtf8(process_.readAllStandardError());
        }
        const auto m = listening.match(said);
        if (!m.hasMatch()) {
            std::fprintf(stderr, "noctad did not start: %s\n", qPrintable(said));
            return false;
        }
        port_ = static_cast<quint16>(m.captured(1).toUInt());
        // Every camera polled once before anything is timed.
        while (clock.elapsed() < 60'000 && !allPolled()) {
            QThread::msleep(100);
        }
        return allPolled();
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    QString share() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(share_); }

private:
    bool allPolled() const {
        QProcess curl;
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), url() + "/api/v1/cameras"});
        curl.waitForFinished(5000);
        const QJsonArray cameras = QJsonDocument::fromJson(curl.readAllStandardOutput())
                                       .object()
                                       .value(QStringLiteral("cameras"))
                                       .toArray();
        int up = 0;
        for (const QJsonValue& c : cameras) {
            up += c.toObject().value(QStringLiteral("up")).toBool() ? 1 : 0;
        }
        return up == kCameras;
    }

    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
    quint16 share_ = 0;
};

// One run of nocta-cli: its wall time in ms, or nothing (said on stderr) when it did not do
// what the run expects: `status` and a status line beginning with `line`.
std::optional<double> timed(const QStringList& args, int status, const char* line) {
    QProcess cli;
    QElapsedTimer clock;
    clock.start();
    cli.start(QStringLiteral(NOCTA_CLI_EXE), args);
    if (!cli.waitForFinished(120'000)) {
        cli.kill();
        cli.waitForFinished();
        std::fprintf(stderr, "nocta-cli %s: no end within 120 s\n", qPrintable(args.join(' ')));
        return std::nullopt;
    }
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const QByteArray out = cli.readAllStandardOutput();
    if (cli.exitCode() != status || !out.startsWith(line)) {
        std::fprintf(stderr, "nocta-cli %s: status %d: %s%s\n", qPrintable(args.join(' ')),
                     cli.exitCode(), out.constData(), cli.readAllStandardError().constData());
        return std::nullopt;
    }
    return ms;
}

std::vector<int> parseSpeeds(const char* text) {
    std::vector<int> out;
    for (const QString& item : QString::fromLatin1(text).split(QLatin1Char(','))) {
        bool ok = false;
        const int v = item.toInt(&ok);
        if (!ok || v <= 0) {
            return {};
        }
        out.push_back(v);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (nocta::bench::helpAsked(argc, argv, kUsage)) {
        return 0;
    }
    std::vector<int> speeds{9600, 115200};
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--speeds") == 0 && i + 1 < argc) {
            speeds = parseSpeeds(argv[++i]);
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else {
            runs = 0;
        }
        if (speeds.empty() || runs < 1) {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    QCoreApplication app(argc, argv);
    std::printf("nocta-cli check, %d cameras, %d runs; load before: %s\n", kCameras, runs,
                nocta::bench::loadLine().c_str());
    const QString addresses = QStringLiteral("1-%1").arg(kCameras);
    const QByteArray allAnswer =
        QStringLiteral("NOCTA OK - %1 cameras answer").arg(kCameras).toUtf8();
    for (const int baud : speeds) {
        nocta::bench::PacedCamera local(baud);
        nocta::bench::PacedCamera owned(baud);
        Service service;
        if (!local.start(bus()) || !owned.start(bus()) || !service.start(owned.device(), baud)) {
            return 1;
        }
        const QString speed = QString::number(baud);
        struct Way {
            const char* name;
            QStringList args;
            std::vector<double> ms;
        };
        std::vector<Way> ways{
            {"check --device (the port)",
             {"--device", local.device(), "--speed", speed, "check", "--address", addresses},
             {}},
            {"check --device (share port)",
             {"--device", service.share(), "--speed", speed, "check", "--address", addresses},
             {}},
            {"check --service",
             {"check", "--service", service.url(), "--line", "bus", "--address", addresses},
             {}},
        };
        for (int r = 0; r < runs; ++r) {
            for (Way& way : ways) {
                if (const auto ms = timed(way.args, 0, allAnswer.constData())) {
                    way.ms.push_back(*ms);
                }
            }
        }
        const double reference = median(ways.back().ms);
        std::printf("\n%d baud            median ms   runs   x --service\n", baud);
        for (const Way& way : ways) {
            const double m = median(way.ms);
            std::printf("  %-28s %9.1f %6zu %10.1f\n", way.name, m, way.ms.size(),
                        ratio(m, reference));
        }

        // A scan of ten silent addresses through the share port: the read of each ends by the
        // gap, which the port's signature makes a local port's.
        std::vector<double> signed_;
        std::vector<double> wide;
        for (int r = 0; r < runs; ++r) {
            using Column = std::pair<std::vector<double>*, const char*>;
            for (const auto& [into, suffix] : {Column{&signed_, ""}, Column{&wide, "?gap=200"}}) {
                if (const auto ms =
                        timed({"--device", service.share() + QLatin1String(suffix), "--speed",
                               speed, "scan", "--from", "100", "--to", "109"},
                              7, "")) {
                    into->push_back(*ms / 10);
                }
            }
        }
        std::printf(
            "  scan of 10 silent addresses through the share port, per address (the\n"
            "  program's start included): %.1f ms with its signature's gap, %.1f ms with "
            "?gap=200\n",
            median(signed_), median(wide));
    }
    std::printf("\nload after: %s\n", nocta::bench::loadLine().c_str());
    return 0;
}
