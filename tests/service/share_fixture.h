#pragma once

// noctad on one line of two paced virtual cameras with a share port, and nocta-cli run through
// that port as a user runs it.
#include "noctad_fixture.h"
#include "support/cli_run.h"

#include <QImage>
#include <QTcpSocket>

#include <algorithm>

namespace nocta::test {

class Share : public Noctad {
protected:
    // The share client the service says holds the line: null while none does.
    QJsonValue lineClient() {
        return http("GET", url("/api/v1/lines"))
            .json()
            .value("lines")
            .toArray()
            .at(0)
            .toObject()
            .value("client");
    }

    // Two strict cameras, 3 and 5, paced, on one line at `baud`, behind noctad polling each
    // once a second (the line every half second), with the share port on a free port.
    // `cameraLog` hears what the camera makes of each exchange, on the camera's thread.
    // `cameras`: the order the service polls them in.
    void startLine(int baud, camsim::VirtualCamera::LogSink cameraLog = {}, int quietMs = 200,
                   const camsim::FaultPlan& faults = {}, const QByteArray& cameras = "3,5",
                   const QByteArray& extra = {}) {
        camsim::HostOptions options;
        options.log = std::move(cameraLog);
        options.camera.address = 3;
        options.camera.neighbours = {5};
        options.camera.baud = baud;
        options.camera.strict = true;
        options.faults = faults;
        options.faults.pace = true;
        ASSERT_TRUE(startHost(std::move(options), true));
        sharePort_ = freePort();
        ASSERT_TRUE(startService(
            {}, "[Line gate]\nDevice=" + device_.toUtf8() + "\nSpeed=" + QByteArray::number(baud) +
                    "\nRS485=1\nAddressed=1\nCameras=" + cameras +
                    "\nPollSeconds=1\nShare=127.0.0.1:" + QByteArray::number(sharePort_) +
                    "\nShareQuietMs=" + QByteArray::number(quietMs) + "\n" + extra));
        ASSERT_TRUE(waitUntil([&] { return polls() >= 2; }, 30'000)) << log().toStdString();
    }

    // A raw TCP client of the share port, connected.
    std::unique_ptr<QTcpSocket> rawClient() const {
        auto client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, sharePort_);
        EXPECT_TRUE(client->waitForConnected(5000));
        return client;
    }

    QString share() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(sharePort_); }

    CliRun cli(const QStringList& args) {
        QProcess process;
        process.setWorkingDirectory(dir_.path());
        process.start(QStringLiteral(NOCTA_CLI_EXE), QStringList{"--device", share()} + args);
        return finishCli(process, 120'000);
    }

    // Polls of the line that got a valid reply, as /metrics counts them: all of them but the
    // failures.
    int polls() { return okTransactions(QStringLiteral("poll")); }
    int okTransactions(const QString& kind) {
        const QString text = QString::fromUtf8(http("GET", url("/metrics")).body);
        const QRegularExpression total(
            QStringLiteral(R"re(nocta_line_transactions_total\{kind="%1",line="gate"\} (\d+))re")
                .arg(kind));
        const QRegularExpression failed(
            QStringLiteral(
                R"re(nocta_line_transaction_failures_total\{kind="%1",line="gate",reason="\w+"\} (\d+))re")
                .arg(kind));
        const auto m = total.match(text);
        int n = m.hasMatch() ? m.captured(1).toInt() : 0;
        for (auto it = failed.globalMatch(text); it.hasNext();) {
            n -= it.next().captured(1).toInt();
        }
        return n;
    }

    bool sameAsPicture(const QString& name, const camsim::Picture& picture) const {
        const QImage image = QImage(dir_.filePath(name)).convertToFormat(QImage::Format_Grayscale8);
        if (image.size() != QSize(752, 288)) {
            return false;
        }
        for (int y = 0; y < 288; ++y) {
            if (!std::equal(image.constScanLine(y), image.constScanLine(y) + 752,
                            picture.begin() + static_cast<std::ptrdiff_t>(y) * 752)) {
                return false;
            }
        }
        return true;
    }

    // The speed GET /api/v1/lines gives for the line.
    int lineSpeed() {
        return http("GET", url("/api/v1/lines"))
            .json()
            .value("lines")
            .toArray()
            .at(0)
            .toObject()
            .value("speed")
            .toInt();
    }

    // The camera's record after the client's three frames, three loop-backs and a speed change
    // there and back: every exchange arrived whole (no byte of one inside another) and no frame
    // was abandoned for a request in between.
    void expectExchangesWhole() {
        const camsim::CameraStats stats = camera_->stats();
        EXPECT_EQ(stats.droppedFrames, 0);
        EXPECT_EQ(stats.framesAbandoned, 0);
        EXPECT_EQ(stats.framesCompleted, 3);
        EXPECT_EQ(stats.loopbacks, 3);
        EXPECT_EQ(stats.speedChanges, 2);
        const auto violations = camera_->violations();
        EXPECT_TRUE(violations.empty()) << violations.front().what;
    }

    quint16 sharePort_ = 0;
};

}  // namespace nocta::test
