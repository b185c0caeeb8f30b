// A line shared through noctad's share port against the same line through the real ser2net and
// on the local pseudo-terminal, side by side in one run: the panel's session downloads frames
// from a paced virtual camera (one per way), with the service polling that camera once a second
// and with the service not polling; then readbacks through the share port while the service
// polls, spaced so that the polls fall between them and now and then in their way, against the
// same readbacks on the pty. The runs alternate, so a busy spell of the machine falls on every
// column alike. Times are medians; the load is printed. Figures only; nothing here is a pass or
// fail.
//
// Usage: nocta-share-bench [--speeds 921600,115200] [--runs N] [--readbacks N]
#include "capture/frame_image.h"
#include "support/bench_figures.h"
#include "support/bench_help.h"
#include "support/bench_options.h"
#include "support/line_runs.h"
#include "support/paced_camera.h"
#include "support/ser2net_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <sys/prctl.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using nocta::bench::median;
using nocta::bench::ratio;
using nocta::test::Ser2netServer;

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// noctad on one unaddressed line, its share port on a free port of 127.0.0.1.
class Service {
public:
    ~Service() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(10'000);
        }
    }

    bool start(const QString& device, int baud, int pollSeconds) {
        share_ = freePort();
        const QString path = dir_.filePath(QStringLiteral("noctad.ini"));
        QFile ini(path);
        if (!ini.open(QIODevice::WriteOnly)) {
            return false;
        }
        ini.write(QStringLiteral("[Service]\nListen=127.0.0.1:0\n[Line bench]\nDevice=%1\n"
                                 "Speed=%2\nPollSeconds=%3\nShare=127.0.0.1:%4\n")
                      .arg(device)
                      .arg(baud)
                      .arg(pollSeconds)
                      .arg(share_)
                      .toUtf8());
        ini.close();
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process_.start(QStringLiteral(NOCTAD_EXE), {QStringLiteral("--config"), path});
        static const QRegularExpression listening(QStringLiteral("listening on port (\\d+)"));
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10'000 && process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(100);
            said_ += QString::fromUtf8(process_.readAllStandardError());
            if (const auto m = listening.match(said_); m.hasMatch()) {
                http_ = static_cast<quint16>(m.captured(1).toUInt());
            }
            if (http_ != 0 && said_.contains(QStringLiteral("answers"))) {
                return true;
            }
        }
        std::fprintf(stderr, "share_bench: noctad did not come up: %s\n", qPrintable(said_));
        return false;
    }

    QString url() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(share_); }

    // Polls that got a reply, from /metrics.
    int polls() {
        QNetworkAccessManager manager;
        QNetworkReply* reply = manager.get(
            QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/metrics").arg(http_))));
        QElapsedTimer clock;
        clock.start();
        while (!reply->isFinished() && clock.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // All polls but the failures.
        static const QRegularExpression total(
            QStringLiteral(R"re(nocta_line_transactions_total\{kind="poll",line="bench"\} (\d+))re"));
        static const QRegularExpression failed(QStringLiteral(
            R"re(nocta_line_transaction_failures_total\{kind="poll",line="bench",reason="\w+"\} (\d+))re"));
        const QString text = QString::fromUtf8(reply->readAll());
        reply->deleteLater();
        const auto m = total.match(text);
        if (!m.hasMatch()) {
            return -1;
        }
        int n = m.captured(1).toInt();
        for (auto it = failed.globalMatch(text); it.hasNext();) {
            n -= it.next().captured(1).toInt();
        }
        return n;
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
    QString said_;
    quint16 share_ = 0;
    quint16 http_ = 0;
};

// One way to a camera, a column of the table: a paced camera of its own, reached through its
// pty, through ser2net, or through noctad's share port (polling once a second, or once a day:
// only at its start).
class Way {
public:
    enum Kind { Local, Ser2net, ShareIdle, SharePolling };
    Way(const char* name, Kind kind, int baud)
        : name_(name), kind_(kind), baud_(baud), camera_(baud) {}

    const char* name() const { return name_; }
    Kind kind() const { return kind_; }
    Service* service() { return service_ ? service_.get() : nullptr; }

    bool start() {
        if (!camera_.start()) {
            return false;
        }
        device_ = camera_.device();
        if (kind_ == Local) {
            return true;
        }
        if (kind_ == Ser2net) {
            if (!server_.start(device_, Ser2netServer::Rfc2217, true, baud_)) {
                std::fprintf(stderr, "share_bench: %s\n", server_.error().toUtf8().constData());
                return false;
            }
            device_ = server_.url();
            return true;
        }
        service_ = std::make_unique<Service>();
        if (!service_->start(device_, baud_, kind_ == SharePolling ? 1 : 86400)) {
            return false;
        }
        device_ = service_->url();
        return true;
    }

    // One frame, in seconds, and the blocks asked for again; nothing when it did not come whole.
    std::optional<std::pair<double, int>> download() {
        return nocta::bench::timeFrame(device_, baud_,
                                       (std::string("share_bench: ") + name_).c_str());
    }

    // Readbacks on one open port, each in milliseconds, 1.0 to 1.8 s apart: past the share's
    // quiet time, so that the service polls between them and at times is still at it.
    std::vector<double> spacedReadbacks(int n) {
        return nocta::bench::timeReadbacks(device_, baud_, n, [] {
            QThread::msleep(1000 + QRandomGenerator::global()->bounded(800));
        });
    }

private:
    const char* name_;
    Kind kind_;
    int baud_;
    QString device_;
    nocta::bench::PacedCamera camera_;
    Ser2netServer server_;
    std::unique_ptr<Service> service_;
};

}  // namespace

int main(int argc, char** argv) {
    if (nocta::bench::helpAsked(argc, argv,
                                nocta::bench::lineBenchUsage("nocta-share-bench").c_str())) {
        return 0;
    }
    QCoreApplication app(argc, argv);
    const auto options = nocta::bench::lineBenchOptions(argc, argv, "nocta-share-bench");
    if (!options) {
        return 2;
    }
    const auto& [speeds, runs, readbackRuns] = *options;
    std::printf("ser2net %s; load before: %s\n", qPrintable(Ser2netServer::program()),
                nocta::bench::loadLine().c_str());
    for (const int baud : speeds) {
        std::vector<std::unique_ptr<Way>> ways;
        ways.push_back(std::make_unique<Way>("local pty", Way::Local, baud));
        ways.push_back(std::make_unique<Way>("ser2net rfc2217://", Way::Ser2net, baud));
        ways.push_back(std::make_unique<Way>("share port, no polls", Way::ShareIdle, baud));
        ways.push_back(std::make_unique<Way>("share port, polling 1/s", Way::SharePolling, baud));
        for (auto& way : ways) {
            if (!way->start()) {
                return 1;
            }
        }
        Service* polling = ways[3]->service();
        const int pollsBefore = polling->polls();
        std::vector<std::vector<double>> frames(ways.size());
        std::vector<int> resends(ways.size());
        for (int r = 0; r < runs; ++r) {
            for (std::size_t w = 0; w < ways.size(); ++w) {
                if (const auto frame = ways[w]->download()) {
                    frames[w].push_back(frame->first);
                    resends[w] += frame->second;
                }
            }
        }
        const int pollsAfterFrames = polling->polls();
        const double line = (1.0 + nocta::kFrameBlocks * nocta::kBlockBytes) * 10.0 / baud;
        std::printf("\n%d baud, paced; the camera's bytes alone take %.3f s on the line\n", baud,
                    line);
        std::printf("  %-26s %10s %8s %8s %8s\n", "way", "frame (s)", "/local", "frames",
                    "resends");
        const double localFrame = median(frames[0]);
        for (std::size_t w = 0; w < ways.size(); ++w) {
            const double frame = median(frames[w]);
            std::printf("  %-26s %10.3f %8.4f %5zu/%-2d %8d\n", ways[w]->name(), frame,
                        ratio(frame, localFrame), frames[w].size(), runs, resends[w]);
        }
        std::printf("  polls of the polling service during the frames: %d\n",
                    pollsAfterFrames - pollsBefore);

        // Readbacks: the pty and the polling share port, alternating in halves.
        std::vector<double> local;
        std::vector<double> shared;
        for (int half = 0; half < 2; ++half) {
            const auto l = ways[0]->spacedReadbacks(readbackRuns / 2);
            const auto s = ways[3]->spacedReadbacks(readbackRuns - readbackRuns / 2);
            local.insert(local.end(), l.begin(), l.end());
            shared.insert(shared.end(), s.begin(), s.end());
        }
        const double localMedian = median(local);
        const double sharedMedian = median(shared);
        const double worst = shared.empty() ? 0 : *std::max_element(shared.begin(), shared.end());
        std::printf(
            "  readback, local pty: median %.2f ms (%zu); share port while polling: "
            "median %.2f ms, worst %.2f ms (%zu); extra delay: median %.2f ms, worst "
            "%.2f ms; polls meanwhile: %d\n",
            localMedian, local.size(), sharedMedian, worst, shared.size(),
            sharedMedian - localMedian, worst - localMedian, polling->polls() - pollsAfterFrames);
    }
    std::printf("\nload after: %s\n", nocta::bench::loadLine().c_str());
    return 0;
}
