#pragma once

// noctad run as a program on a free port of 127.0.0.1, polling virtual cameras on a
// pseudo-terminal; plain HTTP requests to it; the real Prometheus from Debian scraping it.
#include "camsim/camera_host.h"
#include "support/camera_rig.h"
#include "support/wait.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <csignal>
#include <memory>
#include <string>

namespace nocta::test {

struct HttpReply {
    int status = 0;  // 0: no answer
    QByteArray body;
    // A body that is not a JSON object gives an empty object, so chained lookups end in default
    // values instead of failing.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// Found by GoogleTest when an assertion on a reply fails, so the message shows status and body.
inline std::ostream& operator<<(std::ostream& os, const HttpReply& r) {
    return os << r.status << " " << r.body.toStdString();
}

// One request, waited for (pumping events) up to `timeoutMs`.
inline HttpReply http(const QByteArray& method, const QString& url, const QByteArray& body = {},
                      const QByteArray& token = {}, int timeoutMs = 30'000) {
    // A manager for each call, so no connection or cached answer passes from one request to the
    // next.
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    // Ends the request when no data moves for this long, which also emits finished(). Without it
    // the loop below would wait forever on a server that accepts and stays silent.
    request.setTransferTimeout(timeoutMs);
    if (!token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + token);
    }
    if (!body.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    }
    // Takes any verb as text, so GET, PUT and DELETE share one path.
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpReply out;
    // With no HTTP answer the attribute is an invalid variant and toInt() gives 0, the "no answer"
    // status.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    reply->deleteLater();
    return out;
}

// Listening on port 0 makes the system choose. The probe closes on return, so the number is free
// but not reserved and should be used at once.
inline quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A program run for as long as the object lives, ended with SIGTERM, and with the test program
// even when that one crashes.
inline std::unique_ptr<QProcess> startProgram(const QString& exe, const QStringList& args) {
    auto process = std::make_unique<QProcess>();
    // Runs in the child between fork and exec, so it has to be set before start(). The setting
    // survives the exec, and the signal comes when the thread that started the child ends.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Returns without waiting for the launch; callers learn of a failed start from the NotRunning
    // state.
    process->start(exe, args);
    return process;
}

// Asks with SIGTERM, allows ten seconds for an orderly exit, then kills. It does nothing for a
// process that has already ended, so it may be called twice.
inline void endProgram(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(10'000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

class Noctad : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // Ends the service while the virtual cameras still exist. Left to the QProcess destructor it
    // would be killed without a chance to shut down.
    void TearDown() override {
        if (process_) {
            endProgram(*process_);
        }
    }

    // Virtual cameras behind one pty linked as `path` (startCameraAt): the camera of `options`
    // and its neighbours, in addressed mode when `addressed`, as the service speaks to a
    // bus. Null, the reason reported, when they cannot start.
    static std::unique_ptr<camsim::CameraHost> makeHost(camsim::HostOptions options,
                                                        const QString& path, bool addressed) {
        std::string error;
        auto host = startCameraAt(path, std::move(options.camera), std::move(options.faults), error,
                                  std::move(options.log));
        if (!error.empty()) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        if (addressed) {
            camsim::CameraState state = host->state();
            state.addressedMode = true;
            host->setState(state);
        }
        return host;
    }

    // The same as the test's camera, linked as `link` in its folder and reached as device_.
    [[nodiscard]] bool startHost(camsim::HostOptions options, bool addressed = false,
                                 const QString& link = QStringLiteral("bus")) {
        device_ = dir_.filePath(link);
        camera_ = makeHost(std::move(options), device_, addressed);
        return camera_ != nullptr;
    }

    // A virtual camera at `address` with `neighbours` behind one pty, reached as `device_`.
    camsim::CameraHost& startCameras(std::uint8_t address, std::vector<std::uint8_t> neighbours,
                                     bool pace = true) {
        camsim::HostOptions options;
        options.camera.address = address;
        options.camera.neighbours = std::move(neighbours);
        options.faults.pace = pace;
        if (!startHost(std::move(options))) {
            // Reported; the test goes on against a camera that does not answer.
            camera_ = std::make_unique<camsim::CameraHost>();
        }
        return *camera_;
    }

    // The file is closed when `f` goes out of scope, so its bytes are written out before the
    // caller passes the path on.
    QString file(const QString& name, const QByteArray& bytes) {
        QFile f(dir_.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    // Starts noctad on `ini` (its Listen is added: a free port of 127.0.0.1) and waits until it
    // listens. False, with its output, when it does not.
    bool startService(const QByteArray& serviceKeys, const QByteArray& lines) {
        // `serviceKeys` continues the [Service] section opened here, while `lines` has to bring
        // its own section headers. With port 0 the service picks the port itself and reports it.
        const QString config = file(QStringLiteral("noctad.ini"),
                                    "[Service]\nListen=127.0.0.1:0\n" + serviceKeys + "\n" + lines);
        process_ = startProgram(QStringLiteral(NOCTAD_EXE), {QStringLiteral("--config"), config});
        static const QRegularExpression listening(QStringLiteral("listening on port (\\d+)"));
        const bool up = waitUntil(
            [&] {
                // Reading empties the process buffer and the message may come in pieces, so the
                // text is gathered and matched as a whole.
                stderr_ += QString::fromUtf8(process_->readAllStandardError());
                return listening.match(stderr_).hasMatch() ||
                       process_->state() == QProcess::NotRunning;
            },
            10'000);
        const auto m = listening.match(stderr_);
        // The wait also ends when the process exits, so `up` alone does not prove a start; the
        // match does.
        if (!up || !m.hasMatch()) {
            ADD_FAILURE() << "noctad did not start: " << stderr_.toStdString();
            return false;
        }
        port_ = static_cast<quint16>(m.captured(1).toUInt());
        return true;
    }

    // The path has to begin with a slash, and the port is 0 until startService() has succeeded.
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }

    // Whether /metrics shows line "gate" open (1) or closed (0).
    bool lineUpIs(int up) {
        // False for both 0 and 1 when the request fails or the ini has no line named "gate", so a
        // false for 1 does not mean closed.
        return http("GET", url("/metrics"))
            .body.contains("nocta_line_up{line=\"gate\"} " + QByteArray::number(up));
    }

    // What noctad has said on standard error so far.
    QString log() {
        // Adds to the same buffer startService() fills, so the start messages stay in the text.
        if (process_) {
            stderr_ += QString::fromUtf8(process_->readAllStandardError());
        }
        return stderr_;
    }

    // The camera's entry in GET /api/v1/cameras.
    QJsonObject cameraEntry(int address) {
        const HttpReply r = http("GET", url("/api/v1/cameras"));
        for (const QJsonValue& v : r.json().value("cameras").toArray()) {
            if (v.toObject().value("address").toInt() == address) {
                return v.toObject();
            }
        }
        // An empty object means the camera is not listed or the request failed.
        return {};
    }

    // Declared first and so removed last, after the process and the camera host that use it.
    QTemporaryDir dir_;
    QString device_;
    std::unique_ptr<camsim::CameraHost> camera_;
    std::unique_ptr<QProcess> process_;
    QString stderr_;
    quint16 port_ = 0;
};

// The real Prometheus server scraping one target every second, on a free port of 127.0.0.1.
class PrometheusServer {
public:
    ~PrometheusServer() {
        if (process_) {
            endProgram(*process_);
        }
    }

    // Empty when the program is not on the PATH, so a test can find out before calling start().
    static QString program() {
        return QStandardPaths::findExecutable(QStringLiteral("prometheus"));
    }

    bool start(quint16 target, QString& error) {
        // Chosen here because the listening address goes on the command line, where noctad reports
        // the port it picked.
        port_ = freePort();
        QFile config(dir_.filePath("prometheus.yml"));
        if (!config.open(QIODevice::WriteOnly)) {
            error = QStringLiteral("cannot write ") + config.fileName();
            return false;
        }
        config.write(
            "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
            "scrape_configs:\n  - job_name: noctad\n    static_configs:\n"
            "      - targets: ['127.0.0.1:" +
            QByteArray::number(target) + "']\n");
        // Closed before the launch, so the server reads a complete file.
        config.close();
        process_ = startProgram(program(),
                                {QStringLiteral("--config.file=") + config.fileName(),
                                 QStringLiteral("--storage.tsdb.path=") + dir_.filePath("data"),
                                 QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port_)});
        process_->setProcessChannelMode(QProcess::MergedChannels);
        const bool ready = waitUntil(
            [&] {
                // One second for each try keeps the polling going; until the server listens the
                // status is 0. An exit ends the wait early, which is why the state is looked at
                // again below.
                return http("GET", QStringLiteral("http://127.0.0.1:%1/-/ready").arg(port_), {}, {},
                            1000)
                               .status == 200 ||
                       process_->state() == QProcess::NotRunning;
            },
            30'000);
        if (!ready || process_->state() == QProcess::NotRunning) {
            error = QStringLiteral("prometheus did not get ready: ") +
                    QString::fromUtf8(process_->readAll());
            return false;
        }
        return true;
    }

    // The instant vector of `query`: each series' labels and value.
    std::vector<std::pair<QJsonObject, double>> query(const QString& query) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("query"), query);
        // The encoded query has to go in last: arg() would take a sequence such as %7B in it for a
        // place marker if another arg() followed.
        const HttpReply r = http("GET", QStringLiteral("http://127.0.0.1:%1/api/v1/query?%2")
                                            .arg(port_)
                                            .arg(q.toString(QUrl::FullyEncoded)));
        std::vector<std::pair<QJsonObject, double>> out;
        for (const QJsonValue& v : r.json().value("data").toObject().value("result").toArray()) {
            const QJsonObject series = v.toObject();
            // Prometheus gives a value as a pair of time and text, so the second element is taken
            // as a string and then converted.
            out.emplace_back(series.value("metric").toObject(),
                             series.value("value").toArray().at(1).toString().toDouble());
        }
        return out;
    }

    // The value of `metric` for the camera at `address`; nothing when Prometheus has none.
    std::optional<double> cameraValue(const QString& metric, int address) {
        for (const auto& [labels, value] : query(metric)) {
            // Label values are strings in Prometheus, so the address is compared as text; the
            // first matching series is taken.
            if (labels.value("address").toString() == QString::number(address)) {
                return value;
            }
        }
        return std::nullopt;
    }

private:
    // Holds the configuration and the database; declared before the process, so it is removed
    // after the server has ended.
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
};

}  // namespace nocta::test
