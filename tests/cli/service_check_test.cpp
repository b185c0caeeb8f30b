// nocta-cli check --service against the real noctad polling virtual cameras: each state with its
// status line, while the line is free, held by a frame and held by a share client; the service
// unreachable, answering an error, over HTTPS; and the share port saying what it is.
#include "link/network_driver.h"
#include "link/port_driver.h"
#include "service/share_fixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace nocta::test {
namespace {

class ServiceCheck : public Share {
protected:
    // Cameras 3 and 5 (and 7, configured but absent) at 921600 behind noctad, polled every
    // second, their line's profile the cameras' own exposure; a share client holds the line
    // for 10 s after its last byte.
    void startSite() {
        const QString profile =
            file(QStringLiteral("night.json"),
                 R"({"format":"nocta-profile","version":1,"settings":{"exposure":0}})");
        startLine(921600, {}, 10'000, {}, "3,5,7",
                  "Profile=" + profile.toUtf8() + "\nPictureSeconds=86400\nPictureRows=8\n");
    }

    CliRun check(const QStringList& args) {
        QProcess process;
        process.setWorkingDirectory(dir_.path());
        process.start(QStringLiteral(NOCTA_CLI_EXE),
                      QStringList{"check", "--service", url(QString())} + args);
        return finishCli(process, 30'000);
    }

    struct Row {
        const char* what;
        QStringList args;
        int exit;
        const char* line;  // the status line, a pattern matched whole
    };

    void expectRows(std::initializer_list<Row> rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            const CliRun r = check(row.args);
            EXPECT_EQ(r.exitCode, row.exit) << r;
            const QRegularExpression line(QStringLiteral("^") + QString::fromUtf8(row.line) +
                                          QStringLiteral("\n$"));
            EXPECT_TRUE(line.match(r.out).hasMatch()) << row.line << "\n" << r;
        }
    }

    void setExposure(int exposure) {
        camsim::CameraState state = camera_->state();
        state.exposure = exposure;
        camera_->setState(state);
    }

    bool offProfile(int address) {
        return !cameraEntry(address).value("profileDifferences").toArray().isEmpty();
    }

    QString busy() {
        return http("GET", url("/api/v1/lines/gate")).json().value("busy").toString();
    }
};

// One camera's performance data: its state (critical below 1) and its last poll's age.
#define UP(cam) "'" cam "_up'=1;;1:;0;1 '" cam "_age'=\\d+\\.\\ds;;;0"

TEST_F(ServiceCheck, EachStateOfTheCamerasHasItsStatusLine) {
    startSite();
    // Every camera polled once, the absent one too.
    ASSERT_TRUE(waitUntil([&] { return cameraEntry(7).value("lastPoll").isString(); }, 20'000));
    const QString down = QStringLiteral("http://127.0.0.1:%1").arg(freePort());
    expectRows({
        {"all well",
         {"--line", "gate", "--address", "3,5"},
         0,
         R"(NOCTA OK - 2 cameras answer, all on profile \| )" UP("cam3") " " UP("cam5")},
        {"a camera silent",
         {"--line", "gate"},
         2,
         R"(NOCTA CRITICAL - 2 of 3 cameras answer, all on profile; cam7 silent \| .*'cam7_up'=0;;1:;0;1 .*)"},
        {"every line's cameras, named by line",
         {"--address", "5"},
         0,
         R"(NOCTA OK - 1 camera answers, all on profile \| )" UP("gate_cam5")},
        {"a line the service does not have",
         {"--line", "yard"},
         3,
         R"(NOCTA UNKNOWN - the service has no line yard \(its lines: gate\))"},
        {"a camera the service does not poll",
         {"--line", "gate", "--address", "3,9"},
         3,
         R"(NOCTA UNKNOWN - 1 camera answers, all on profile; the service polls no camera 9 on line gate \| .*)"},
        {"a bad --stale",
         {"--stale", "0"},
         3,
         "NOCTA UNKNOWN - --stale needs a number of seconds.*"},
        {"an option of the check on a port",
         {"--warning-ms", "5"},
         3,
         "NOCTA UNKNOWN - --warning-ms is no option of check --service"},
        {"a port option",
         {"--device", "/dev/ttyS0"},
         3,
         "NOCTA UNKNOWN - --device is for a check on a port; .*"},
    });
    {
        SCOPED_TRACE("the service down, and a route it does not have");
        QProcess process;
        process.start(QStringLiteral(NOCTA_CLI_EXE), {"check", "--service", down});
        CliRun r = finishCli(process, 30'000);
        EXPECT_EQ(r.exitCode, 3) << r;
        EXPECT_TRUE(
            r.out.startsWith("NOCTA UNKNOWN - cannot reach the service at " + down + "/api/v1/"))
            << r;
        EXPECT_TRUE(r.out.contains("refused")) << r;
        process.start(QStringLiteral(NOCTA_CLI_EXE), {"check", "--service", url("/nowhere")});
        r = finishCli(process, 30'000);
        EXPECT_EQ(r.exitCode, 3) << r;
        EXPECT_TRUE(r.out.startsWith("NOCTA UNKNOWN - the service at " + url("/nowhere/api/v1/")))
            << r;
        EXPECT_TRUE(r.out.contains(" answers 404: ")) << r;
    }

    setExposure(4);
    ASSERT_TRUE(waitUntil([&] { return offProfile(3); }, 10'000));
    expectRows({
        {"off profile",
         {"--line", "gate", "--address", "3,5"},
         1,
         R"(NOCTA WARNING - 2 cameras answer; cam3 off profile \(exposure reads 4, not 0\) \| .*)"},
    });
    setExposure(0);
    ASSERT_TRUE(waitUntil([&] { return !offProfile(3); }, 10'000));

    camsim::FaultPlan dark = camera_->faults();
    dark.picture = camsim::PictureFault::dark;
    camera_->setFaults(dark);
    const HttpReply judged = http("POST", url("/api/v1/lines/gate/cameras/3/picture/check"));
    ASSERT_EQ(judged.status, 200) << judged;
    expectRows({
        {"a picture problem",
         {"--line", "gate", "--address", "3,5"},
         1,
         R"(NOCTA WARNING - 2 cameras answer, all on profile; cam3 picture: dark \| .*)"},
        {"a picture problem named critical",
         {"--line", "gate", "--address", "3", "--critical", "flat,dark"},
         2,
         R"(NOCTA CRITICAL - 1 camera answers, all on profile; cam3 picture: dark \| .*)"},
    });
    camera_->setFaults({});
    ASSERT_EQ(http("POST", url("/api/v1/lines/gate/cameras/3/picture/check")).status, 200);

    // A frame holds the line for a few seconds at 921600; the check takes none of it.
    QNetworkAccessManager manager;
    QNetworkReply* frame =
        manager.get(QNetworkRequest(QUrl(url("/api/v1/lines/gate/cameras/5/frame.bmp"))));
    ASSERT_TRUE(waitUntil([&] { return busy() == QLatin1String("frame"); }, 20'000));
    expectRows({
        {"a line held by a frame",
         {"--line", "gate", "--address", "3,5", "--stale", "60"},
         0,
         R"(NOCTA OK - 2 cameras answer, all on profile; line gate held by a frame \| .*)"},
    });
    EXPECT_FALSE(frame->isFinished()) << "the check did not wait for the frame";
    ASSERT_TRUE(waitUntil([&] { return frame->isFinished(); }, 60'000));
    EXPECT_EQ(frame->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    frame->deleteLater();

    // A share client that says nothing holds the line for ShareQuietMs: no poll meanwhile.
    ASSERT_TRUE(waitUntil([&] { return busy().isEmpty(); }, 20'000));
    const auto client = rawClient();
    QElapsedTimer held;
    held.start();
    ASSERT_TRUE(waitUntil([&] { return busy() == QLatin1String("client"); }, 5000));
    expectRows({
        {"a line held by a share client",
         {"--line", "gate", "--address", "3,5", "--stale", "60"},
         0,
         R"(NOCTA OK - 2 cameras answer, all on profile; line gate held by a share client \| .*)"},
    });
    // Past three poll periods of the client's hold, both cameras' last polls are stale.
    waitUntil([&] { return held.elapsed() > 3500; }, 10'000);
    ASSERT_EQ(busy(), QLatin1String("client")) << "the client's hold went on";
    expectRows({
        {"stale while the client holds the line",
         {"--line", "gate", "--address", "3,5"},
         3,
         R"(NOCTA UNKNOWN - no camera polled lately; cam3 last polled \d+\.\d s ago \(stale after 3 s\), cam5 last polled \d+\.\d s ago \(stale after 3 s\); line gate held by a share client \| .*)"},
    });
}

// A token goes only where nobody on the way reads it, and only from a file that holds one.
TEST_F(ServiceCheck, TheTokenIsNeverSentInTheClear) {
    const QString token = file(QStringLiteral("token"), "# the check's\nops c2VjcmV0\n");
    const QString empty = file(QStringLiteral("empty"), "# nothing\n");
    struct Case {
        const char* what;
        QStringList args;
        const char* line;
    };
    const Case cases[] = {
        {"plain HTTP to another host",
         {"check", "--service", "http://192.0.2.1:8470", "--token-file", token},
         "NOCTA UNKNOWN - the token is not sent in the clear to 192.0.2.1: give the service's "
         "https:// address\n"},
        {"a file with no token",
         {"check", "--service", "http://127.0.0.1:1", "--token-file", empty},
         "NOCTA UNKNOWN - cannot use the token file "},
        {"no URL", {"check", "--service", "camserver:8470"}, "NOCTA UNKNOWN - --service needs "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess process;
        process.start(QStringLiteral(NOCTA_CLI_EXE), c.args);
        const CliRun r = finishCli(process, 30'000);
        EXPECT_EQ(r.exitCode, 3) << r;
        EXPECT_TRUE(r.out.startsWith(QString::fromUtf8(c.line))) << r;
        EXPECT_FALSE(r.out.contains("c2VjcmV0")) << r;
    }
}

// noctad with a certificate speaks HTTPS only; the check verifies it against --ca-file, and
// without it against the system's authorities, which never signed it.
TEST_F(ServiceCheck, AnHttpsServiceIsCheckedAgainstItsCertificate) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    ASSERT_FALSE(openssl.isEmpty()) << "openssl is needed (scripts/install-deps installs it)";
    QProcess make;
    make.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                         "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                         dir_.filePath("key.pem"), "-out", dir_.filePath("cert.pem")});
    ASSERT_TRUE(make.waitForFinished(30'000) && make.exitCode() == 0)
        << make.readAll().toStdString();
    ASSERT_TRUE(startService("Certificate=" + dir_.filePath("cert.pem").toUtf8() +
                                 "\nKey=" + dir_.filePath("key.pem").toUtf8() + "\n",
                             "[Line gate]\nDevice=" + dir_.filePath("none").toUtf8() + "\n"));
    const QString https = QStringLiteral("https://127.0.0.1:%1").arg(port_);
    struct Case {
        const char* what;
        QStringList args;
        const char* line;
    };
    const Case cases[] = {
        {"its certificate given",
         {"--ca-file", dir_.filePath("cert.pem")},
         "NOCTA UNKNOWN - no camera polled lately; gate/cam0 not polled yet; line gate down | "
         "'gate_cam0_up'=0;;1:;0;1\n"},
        {"no certificate given", {}, "NOCTA UNKNOWN - cannot reach the service at "},
        {"a file with no certificate",
         {"--ca-file", dir_.filePath("key.pem")},
         "NOCTA UNKNOWN - cannot use the certificate file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess process;
        process.start(QStringLiteral(NOCTA_CLI_EXE),
                      QStringList{"check", "--service", https} + c.args);
        const CliRun r = finishCli(process, 30'000);
        EXPECT_EQ(r.exitCode, 3) << r;
        EXPECT_TRUE(r.out.startsWith(QString::fromUtf8(c.line))) << r;
    }
}

// The share port answers a client's SIGNATURE request with its own, so the client reads with a
// local port's gap without being told; a gap given still wins.
TEST_F(ServiceCheck, TheSharePortsClientsReadWithALocalPortsGap) {
    startLine(115200);
    for (const auto& [suffix, gap] :
         {std::pair{"", PortDriver::kLocalReadGapMs}, std::pair{"?gap=300", 300}}) {
        SCOPED_TRACE(suffix);
        NetworkPortDriver driver;
        ASSERT_TRUE(driver.open(share() + QLatin1String(suffix)))
            << driver.openFailure().toStdString();
        ASSERT_TRUE(driver.setState(115200, 0));
        EXPECT_TRUE(driver.serverSignature().startsWith(QLatin1String("Nocta share port ")))
            << driver.serverSignature().toStdString();
        EXPECT_EQ(driver.readGapMs(), gap);
        driver.close();
        // The port takes the next client once this one is gone.
        ASSERT_TRUE(waitUntil(
            [&] {
                return !http("GET", url("/api/v1/lines/gate")).json().value("client").isString();
            },
            10'000));
    }
}

}  // namespace
}  // namespace nocta::test
