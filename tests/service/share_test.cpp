// A share port of noctad: nocta-cli, as a user runs it, on a line the service owns and polls.
#include "share_fixture.h"

#include <QTcpSocket>

#include <algorithm>

using namespace nocta;
using namespace nocta::test;

// The service's polls follow a speed once a camera has taken it: a client at a wrong speed
// leaves no lasting mark, a speed the camera was moved to (or answered at) is kept.
TEST_F(Share, ThePollsFollowASpeedOnlyOnceACameraTookIt) {
    struct Run {
        QStringList args;
        bool succeeds;
    };
    const struct {
        const char* name;
        std::vector<Run> runs;
        int speedAfter;
    } cases[] = {
        {"a client at a wrong speed, its readback unanswered",
         {{{"readback", "--speed", "9600", "--address", "3"}, false}},
         115200},
        {"a speed change there and back",
         {{{"set-speed", "921600", "--speed", "115200", "--address", "3"}, true},
          {{"set-speed", "115200", "--speed", "921600", "--address", "3"}, true}},
         115200},
        {"a speed change there, the camera answering at the new speed",
         {{{"set-speed", "921600", "--speed", "115200", "--address", "3"}, true},
          {{"readback", "--speed", "921600", "--address", "3"}, true}},
         921600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startLine(115200);
        if (HasFatalFailure()) {
            return;
        }
        for (const Run& run : c.runs) {
            const CliRun r = cli(run.args);
            EXPECT_EQ(r.exitCode == 0, run.succeeds) << run.args.join(' ').toStdString() << r;
        }
        // The client has left: within a couple of poll rounds both cameras answer the polls.
        const int before = polls();
        EXPECT_TRUE(waitUntil([&] { return polls() >= before + 2; }, 5000)) << log().toStdString();
        EXPECT_TRUE(waitUntil(
            [&] {
                return cameraEntry(3).value("up").toBool() && cameraEntry(5).value("up").toBool();
            },
            5000));
        EXPECT_EQ(lineSpeed(), c.speedAfter);
        EXPECT_EQ(camera_->state().baud, c.speedAfter);
        endProgram(*process_);
        process_.reset();
        camera_.reset();
        stderr_.clear();
    }
}

TEST_F(Share, ClientTransactionsEndAsOnALocalPortWhileThePollsGoOn) {
    startLine(115200);
    if (HasFatalFailure()) {
        return;
    }
    std::vector<int> counts{polls()};
    const auto pollsAdvanced = [&] {
        // The service got its turn since the last look, within a few of its poll rounds.
        const int before = counts.back();
        const bool advanced = waitUntil([&] { return polls() > before; }, 10'000);
        counts.push_back(polls());
        return advanced;
    };

    for (int i = 0; i < 20; ++i) {
        const QString address = i % 2 == 0 ? QStringLiteral("3") : QStringLiteral("5");
        const CliRun r = cli({"readback", "--speed", "115200", "--address", address, "--json"});
        ASSERT_EQ(r.exitCode, 0) << "readback " << i << ": " << r;
        EXPECT_TRUE(r.out.contains(QStringLiteral("\"exposure\""))) << r;
    }
    EXPECT_TRUE(pollsAdvanced());

    const CliRun loop = cli({"loopback", "--speed", "115200", "--address", "3"});
    EXPECT_EQ(loop.exitCode, 0) << loop;
    EXPECT_EQ(loop.out.count(QStringLiteral(" OK")), 3) << loop;
    EXPECT_TRUE(pollsAdvanced());

    const CliRun up = cli({"set-speed", "921600", "--speed", "115200", "--address", "3"});
    ASSERT_EQ(up.exitCode, 0) << up;
    EXPECT_TRUE(pollsAdvanced()) << "the polls follow the line to 921600 baud";

    camsim::CameraState state = camera_->state();
    state.exposure = 9;
    state.addressedMode = true;
    camera_->setState(state);
    const camsim::Picture picture = camera_->currentPicture();
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("frame%1.bmp").arg(i);
        const CliRun r = cli({"grab", name, "--speed", "921600", "--address", "3"});
        ASSERT_EQ(r.exitCode, 0) << r;
        EXPECT_TRUE(r.out.startsWith(name + ": 288 of 288 rows")) << r;
        EXPECT_TRUE(sameAsPicture(name, picture)) << name.toStdString();
        EXPECT_TRUE(pollsAdvanced());
    }

    const CliRun back = cli({"set-speed", "115200", "--speed", "921600", "--address", "3"});
    ASSERT_EQ(back.exitCode, 0) << back;
    EXPECT_TRUE(pollsAdvanced()) << "the polls follow the line back to 115200 baud";
    EXPECT_TRUE(cameraEntry(3).value("up").toBool());
    EXPECT_TRUE(cameraEntry(5).value("up").toBool());

    // The camera's record: every request and command arrived whole (no byte of one exchange
    // inside another), no frame was abandoned for a request in between, and the pauses between
    // a request's bytes survived the relay (the strict camera notes any under 5 ms).
    expectExchangesWhole();
    const auto received = camera_->received();
    EXPECT_TRUE(std::none_of(received.begin(), received.end(), [](const camsim::ReceivedByte& b) {
        return b.garbled;
    })) << "every byte reached the camera at its speed";
    std::cerr << "polls at each look: ";
    for (const int c : counts) {
        std::cerr << c << ' ';
    }
    std::cerr << '\n';
}

// A client that sits at a speed no camera answers at keeps that speed for its own bytes, while
// the service's polls in its gaps go on at the cameras' speed.
TEST_F(Share, PollsGoOnAtTheCamerasSpeedWhileAClientSitsAtAnother) {
    startLine(115200);
    if (HasFatalFailure()) {
        return;
    }
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, sharePort_);
    ASSERT_TRUE(client.waitForConnected(5000));
    // RFC 2217 SET-BAUDRATE 9600: IAC SB COM-PORT-OPTION 1 <9600> IAC SE.
    client.write(QByteArray::fromHex("fffa2c0100002580fff0"));
    QByteArray answer;
    const QByteArray confirmed = QByteArray::fromHex("fffa2c6500002580fff0");
    EXPECT_TRUE(waitUntil([&] {
        client.waitForReadyRead(10);
        answer += client.readAll();
        return answer.contains(confirmed);
    })) << "the client's speed is confirmed: "
        << answer.toHex().toStdString();
    const int before = polls();
    EXPECT_TRUE(waitUntil([&] { return polls() >= before + 4; }, 10'000)) << log().toStdString();
    EXPECT_TRUE(cameraEntry(3).value("up").toBool());
    EXPECT_TRUE(cameraEntry(5).value("up").toBool());
    EXPECT_EQ(lineSpeed(), 115200);
    client.disconnectFromHost();
}

TEST_F(Share, ASecondClientIsRefusedAndAnIdleClientHearsNoPoll) {
    startLine(115200);
    if (HasFatalFailure()) {
        return;
    }
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, sharePort_);
    ASSERT_TRUE(first.waitForConnected(5000));
    ASSERT_TRUE(waitUntil([&] { return !lineClient().isNull(); }));
    EXPECT_EQ(lineClient().toString(), QStringLiteral("127.0.0.1:%1").arg(first.localPort()));
    EXPECT_TRUE(QString::fromUtf8(http("GET", url("/metrics")).body)
                    .contains(QStringLiteral("nocta_line_client_connected{line=\"gate\"} 1")));

    const CliRun second = cli({"readback", "--speed", "115200", "--address", "3"});
    EXPECT_EQ(second.exitCode, 4) << second;
    EXPECT_TRUE(second.err.contains(QStringLiteral("in use by another client"))) << second;

    // The first client stays quiet: the service polls, and none of it reaches the client.
    const int before = polls();
    EXPECT_TRUE(waitUntil([&] { return polls() >= before + 4; }, 20'000));
    first.waitForReadyRead(100);
    EXPECT_EQ(first.readAll(), QByteArray()) << "a poll's bytes reached the client";
    first.disconnectFromHost();
    EXPECT_TRUE(waitUntil([&] {
        return QString::fromUtf8(http("GET", url("/metrics")).body)
            .contains(QStringLiteral("nocta_line_client_connected{line=\"gate\"} 0"));
    }));
}

TEST_F(Share, AClientGoneMidDownloadLeavesTheLineToTheNextPoll) {
    startLine(115200);
    if (HasFatalFailure()) {
        return;
    }
    QProcess grab;
    grab.setWorkingDirectory(dir_.path());
    grab.start(QStringLiteral(NOCTA_CLI_EXE),
               {"--device", share(), "grab", "gone.bmp", "--speed", "115200", "--address", "3"});
    ASSERT_TRUE(waitUntil([&] { return camera_->stats().blocksSent >= 3; }, 30'000));
    const int before = polls();
    grab.kill();
    grab.waitForFinished();
    // The camera gives up on the block's answer after its own time-out; the poll after that
    // finds both cameras.
    EXPECT_TRUE(waitUntil([&] { return polls() >= before + 2; }, 15'000)) << log().toStdString();
    EXPECT_TRUE(cameraEntry(3).value("up").toBool());
    EXPECT_TRUE(cameraEntry(5).value("up").toBool());
    // And the next client finds the line as it should.
    const CliRun r = cli({"readback", "--speed", "115200", "--address", "5"});
    EXPECT_EQ(r.exitCode, 0) << r;
}

TEST_F(Share, AFrameForTheApiGivesWayToAShareClient) {
    startLine(115200);
    if (HasFatalFailure()) {
        return;
    }
    QNetworkAccessManager manager;
    QNetworkReply* frame =
        manager.get(QNetworkRequest(QUrl(url("/api/v1/lines/gate/cameras/3/frame.bmp"))));
    ASSERT_TRUE(waitUntil([&] { return camera_->stats().blocksSent > 0; }, 30'000));
    const CliRun r = cli({"readback", "--speed", "115200", "--address", "5"});
    EXPECT_EQ(r.exitCode, 0) << r;
    ASSERT_TRUE(waitUntil([&] { return frame->isFinished(); }, 30'000));
    EXPECT_EQ(frame->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
    EXPECT_TRUE(frame->readAll().contains("share port")) << "the answer says why";
    frame->deleteLater();
    EXPECT_EQ(camera_->stats().framesStopped, 1) << "the camera was told to stop";
}

// Junk sent at the share port, then the client gone: the line is the service's again within its
// quiet time and one readback, whatever the size of the burst, and a stop is not held up by it.
TEST_F(Share, AJunkBurstNeitherHoldsThePollsNorTheStop) {
    struct Row {
        const char* what;
        int bytes;
        bool leaves;  // the client closes; else it stays while the service is stopped
    };
    for (const Row& row :
         {Row{"64 KiB, then gone", 64 * 1024, true}, Row{"20 MiB, then gone", 20 << 20, true},
          Row{"64 KiB, still connected at the stop", 64 * 1024, false}}) {
        SCOPED_TRACE(row.what);
        startLine(115200);
        if (HasFatalFailure()) {
            return;
        }
        // Bytes that look like commands but never carry a right sum: each is paced as a command's
        // byte, and none changes a camera.
        const QByteArray junk(row.bytes, '\x01');
        auto client = rawClient();
        client->write(junk);
        waitUntil([&] { return false; }, 1000);
        if (row.leaves) {
            client->abort();
            const int before = polls();
            EXPECT_TRUE(waitUntil([&] { return polls() >= before + 2; }, 10'000))
                << log().toStdString();
        }
        process_->terminate();
        EXPECT_TRUE(waitUntil([&] { return process_->state() == QProcess::NotRunning; }, 5000))
            << "noctad still running 5 s after SIGTERM";
        EXPECT_EQ(process_->exitCode(), 0);
        client.reset();
        endProgram(*process_);
        process_.reset();
        camera_.reset();
        stderr_.clear();
    }
}

// A client's download is never broken into by a poll, though the camera pauses in a block for
// longer than the client's quiet time.
TEST_F(Share, NoPollGoesInsideAClientsFrame) {
    camsim::FaultPlan stall;
    stall.stalls = {camsim::StallFault{5, 60}};
    startLine(115200, {}, 50, stall);
    if (HasFatalFailure()) {
        return;
    }
    const CliRun r = cli({"grab", "paused.bmp", "--speed", "115200", "--address", "3"});
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.out.startsWith("paused.bmp: 288 of 288 rows")) << r;
    EXPECT_EQ(camera_->stats().framesAbandoned, 0) << "a request came in between the blocks";
}

// Bytes of the service's exchanges never reach a client: what lay on the line when it came, and
// what a poll's reply brought after the poll had read its nine bytes.
TEST_F(Share, AClientHearsNothingOfTheServicesExchanges) {
    camsim::FaultPlan junkFirst;
    // Each of camera 3's replies comes behind a quarter of a second of junk, which goes on after
    // the poll has read its nine bytes; camera 3 polled last in each round, it lies on the line
    // until the next.
    junkFirst.garbageBytes = 3000;
    startLine(115200, {}, 200, junkFirst, "5,3");
    if (HasFatalFailure()) {
        return;
    }
    QByteArray heard;
    for (int i = 0; i < 3; ++i) {
        auto client = rawClient();
        const int before = camera_->stats().settingsReplies;
        EXPECT_TRUE(
            waitUntil([&] { return camera_->stats().settingsReplies >= before + 4; }, 20'000));
        client->waitForReadyRead(100);
        heard += client->readAll();
        client->disconnectFromHost();
        EXPECT_TRUE(waitUntil([&] { return lineClient().isNull(); }));
    }
    EXPECT_EQ(heard.toHex().toStdString(), "") << "the service's bytes reached a client";
}

// A request whose bytes reach the port in one packet still reaches the camera with its pauses.
TEST_F(Share, ARequestThatCameInOnePacketKeepsItsPauses) {
    startLine(115200);
    if (HasFatalFailure()) {
        return;
    }
    camera_->clearRecords();
    auto client = rawClient();
    // PURGE-DATA both ways, then camera 3's settings request, all at once.
    client->write(QByteArray::fromHex("fffa2c0c03fff0") + QByteArray::fromHex("550343f201f6"));
    QByteArray reply;
    EXPECT_TRUE(waitUntil(
        [&] {
            client->waitForReadyRead(10);
            reply += client->readAll();
            // The settings reply, its 0xFF marker doubled as Telnet sends it.
            return reply.contains(QByteArray::fromHex("ffff00"));
        },
        5000));
    const auto violations = camera_->violations();
    EXPECT_TRUE(violations.empty()) << violations.front().what;
}

// Picture checks come due every second, but none starts while a client works on the line.
TEST_F(Share, NoPictureCheckWhileAClientIsAtWork) {
    startLine(115200, {}, 200, {}, "3,5", "PictureSeconds=1\nPictureRows=8\n");
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return camera_->stats().framesStarted >= 1; }, 20'000))
        << log().toStdString();
    auto client = rawClient();
    // The checks under way end first; then the client asks camera 3 every 300 ms for 3 s.
    waitUntil([] { return false; }, 1000);
    const int started = camera_->stats().framesStarted;
    for (int i = 0; i < 10; ++i) {
        client->write(QByteArray::fromHex("fffa2c0c03fff0") + QByteArray::fromHex("550343f201f6"));
        waitUntil([] { return false; }, 300);
        client->readAll();
    }
    EXPECT_EQ(camera_->stats().framesStarted, started) << log().toStdString();
}

// A command the share client sends is the client's change: journaled under its name, and left
// alone by Enforce as one made through the API is.
TEST_F(Share, AClientsCommandIsItsOwnAndLeftOnTheCamera) {
    const QString profile =
        file(QStringLiteral("p.json"),
             R"({"format":"nocta-profile","version":1,"settings":{"exposure":0}})");
    startLine(115200, {}, 200, {}, "3,5",
              "Profile=" + profile.toUtf8() + "\nEnforce=yes\nEnforceSeconds=1\n");
    if (HasFatalFailure()) {
        return;
    }
    const CliRun r = cli({"exposure", "6", "--speed", "115200", "--address", "3"});
    ASSERT_EQ(r.exitCode, 0) << r;
    static const QRegularExpression entry(
        QStringLiteral(R"re(noctad: journal (\{[^\n]*"what":"settings"[^\n]*\}))re"));
    QJsonObject change;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (auto it = entry.globalMatch(log()); it.hasNext();) {
                const QJsonObject e =
                    QJsonDocument::fromJson(it.next().captured(1).toUtf8()).object();
                if (e.value("address").toInt() == 3) {
                    change = e;
                }
            }
            return !change.isEmpty();
        },
        10'000))
        << log().toStdString();
    EXPECT_TRUE(change.value("who").toString().startsWith("share 127.0.0.1:"))
        << QJsonDocument(change).toJson().toStdString();
    EXPECT_EQ(change.value("after"), QJsonObject({{"exposure", 6}}));
    // Polls enough for a restore to have come, were it not the client's change.
    const int seen = polls();
    ASSERT_TRUE(waitUntil([&] { return polls() >= seen + 6; }, 20'000));
    EXPECT_EQ(camera_->stateOf(3)->exposure, 6) << log().toStdString();
    EXPECT_FALSE(log().contains("camera 3: restore")) << log().toStdString();
}
