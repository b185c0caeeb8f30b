// noctad's lines under load: commands that reach their camera, polls that no client can starve,
// requests refused at once when the line cannot give them the time, a clean stop, and
// configurations refused before anything starts.
#include "noctad_fixture.h"
#include "protocol/command_codes.h"

#include <QFile>

#include <csignal>

namespace nocta::test {
namespace {

// Runs noctad on one line shared by two virtual cameras and checks how it divides that line
// between polls, commands, frames and scans. The fixture's helpers start the cameras before the
// service, because the ini names their device, and then wait until both are reported up. What
// happened is judged from two sides: the service's HTTP answers and log, and the camera host's own
// record of what each camera accepted. The parameterized test at the end needs no cameras: it runs
// the program on bad configurations and looks at its exit status and standard error.
class NoctadLine : public Noctad {
protected:
    // Cameras 3 and 5 on one bus at `baud`, paced, behind the service.
    void startBus(int baud, const QByteArray& extra = {}, const QByteArray& cameras = "3,5") {
        // The same `baud` goes to the virtual camera and to the line's Speed key, so both ends
        // agree on the rate. Tests pick it to make a frame short or long.
        camsim::HostOptions options;
        options.camera.address = 3;
        options.camera.neighbours = {5};
        options.camera.baud = baud;
        options.faults.pace = true;
        // A failed ASSERT returns from this helper only, not from the test. That is why callers
        // look at HasFatalFailure before they rely on a running bus.
        ASSERT_TRUE(startHost(std::move(options), true));
        // `extra` comes last and so falls under [Line gate]; keys such as PollSeconds belong to
        // the line, and each needs its own newline.
        ASSERT_TRUE(startService({}, "[Line gate]\nDevice=" + device_.toUtf8() +
                                         "\nSpeed=" + QByteArray::number(baud) +
                                         "\nAddressed=1\nCameras=" + cameras + "\n" + extra));
    }

    void waitBothUp() {
        // A camera not listed yet gives an empty object, whose "up" reads as false, so the wait
        // covers a service that has not polled yet as well as a camera that is down.
        ASSERT_TRUE(waitUntil(
            [&] {
                return cameraEntry(3).value("up").toBool() && cameraEntry(5).value("up").toBool();
            },
            30'000))
            << log().toStdString();
    }

    // Readback requests the camera at `address` took.
    int readbacksOf(std::uint8_t address) const {
        // Counts accepted requests, whoever caused them: a poll, a scan or a client. For the
        // number over a period, subtract a count taken earlier.
        const auto frames = camera_->acceptedBy(address);
        return static_cast<int>(std::count_if(frames.begin(), frames.end(), [](const auto& f) {
            return f.code == cmd::reqReadSettings;
        }));
    }
};

TEST_F(NoctadLine, ACommandReachesTheCameraItNamesEveryTime) {
    startBus(115200, "PollSeconds=1\n");
    waitBothUp();
    if (HasFatalFailure()) {
        return;
    }
    for (const int address : {3, 5}) {
        const HttpReply r =
            http("POST", url(QStringLiteral("/api/v1/lines/gate/cameras/%1/commands").arg(address)),
                 R"({"command":"exposure 7"})");
        EXPECT_EQ(r.status, 200) << r;
    }
    // The states are waited for instead of read once, so the test does not depend on the camera
    // having applied the command by the time the 200 arrives.
    EXPECT_TRUE(waitUntil([&] {
        return camera_->stateOf(3)->exposure == 7 && camera_->stateOf(5)->exposure == 7;
    })) << "each camera took its command";

    // The same command twice: it goes out twice.
    const auto freezes = [&] {
        // A camera frozen twice looks the same as one frozen once, so the accepted frames are
        // counted and not the state.
        const auto frames = camera_->acceptedBy(3);
        return std::count_if(frames.begin(), frames.end(),
                             [](const auto& f) { return f.code == cmd::cmdFreeze; });
    };
    for (int i = 0; i < 2; ++i) {
        const HttpReply r =
            http("POST", url("/api/v1/lines/gate/cameras/3/commands"), R"({"command":"freeze"})");
        EXPECT_EQ(r.status, 200) << r;
    }
    // Both requests were answered 200 by now; a count that stayed at 1 would mean the second was
    // dropped as a repeat.
    EXPECT_TRUE(waitUntil([&] { return freezes() == 2; })) << freezes();
}

// Sixteen clients looping readbacks of camera 3 leave camera 5's polls on time.
TEST_F(NoctadLine, AnIdleCameraIsPolledWhileClientsHammerAnother) {
    startBus(115200, "PollSeconds=2\n");
    waitBothUp();
    if (HasFatalFailure()) {
        return;
    }
    QNetworkAccessManager manager;
    int answered = 0;
    int refused = 0;
    const QUrl target(url("/api/v1/lines/gate/cameras/3/readback"));
    QDeadlineTimer hammering(8000);
    // Each call posts one request, and its finished handler calls `ask` again, so every chain
    // keeps one request outstanding. It is a std::function because the lambda has to name itself.
    std::function<void()> ask = [&] {
        // Once the 8 s are over a chain ends here: its last reply is counted, but nothing new is
        // posted.
        if (hammering.hasExpired()) {
            return;
        }
        QNetworkRequest request(target);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply = manager.post(request, QByteArray());
        QObject::connect(reply, &QNetworkReply::finished, [&, reply] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Any status other than 200 counts as refused, including 0 when no HTTP answer came.
            ++(status == 200 ? answered : refused);
            reply->deleteLater();
            ask();
        });
    };
    // No client asks camera 5 in this test, so the readbacks it takes from here on are the
    // service's own polls.
    const int before = readbacksOf(5);
    for (int i = 0; i < 16; ++i) {
        ask();
    }
    // The finished handlers run while this waits, which keeps the chains going; the limit of 10 s
    // leaves room beyond the 8 s of hammering.
    waitUntil([&] { return hammering.hasExpired(); }, 10'000);
    const int polls = readbacksOf(5) - before;
    // Every two seconds for eight: four, and never none.
    EXPECT_GE(polls, 3) << answered << " readbacks answered, " << refused << " refused";
    // The sixteen first requests can give at most 16 answers, so a higher count shows that chains
    // got past their first round.
    EXPECT_GT(answered, 16) << "the requests went on too";
}

TEST_F(NoctadLine, ARequestBehindAFrameIsRefusedAtOnceWithWhenToAskAgain) {
    startBus(115200, "PollSeconds=1\n");
    waitBothUp();
    if (HasFatalFailure()) {
        return;
    }
    QNetworkAccessManager manager;
    // Sent without waiting: http() would return only after the frame was complete, and the test
    // needs the time in between.
    QNetworkReply* frame =
        manager.get(QNetworkRequest(QUrl(url("/api/v1/lines/gate/cameras/3/frame.bmp"))));
    // Blocks already sent prove that the transfer is on the line, not merely accepted by the
    // service.
    ASSERT_TRUE(waitUntil([&] { return camera_->stats().blocksSent > 2; }, 30'000));
    EXPECT_EQ(http("GET", url("/api/v1/lines/gate")).json().value("busy"), "frame");
    EXPECT_TRUE(http("GET", url("/metrics"))
                    .body.contains("nocta_line_busy{line=\"gate\",reason=\"frame\"} 1"));

    // Camera 5 is idle itself; the refusal can only come from the line it shares with camera 3.
    QNetworkRequest readback(QUrl(url("/api/v1/lines/gate/cameras/5/readback")));
    readback.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* refused = manager.post(readback, QByteArray());
    ASSERT_TRUE(waitUntil([&] { return refused->isFinished(); }, 30'000));
    EXPECT_FALSE(frame->isFinished()) << "refused while the frame still held the line";
    EXPECT_EQ(refused->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
    // A missing or non-numeric header converts to 0, so the lower bound of 1 catches that too.
    const int retryAfter = refused->rawHeader("Retry-After").toInt();
    EXPECT_GE(retryAfter, 1) << refused->rawHeader("Retry-After").toStdString();
    // As a guide, 752 x 288 pixels at one byte each and ten bits a byte would need about 18.8 s at
    // 115200 baud.
    EXPECT_LE(retryAfter, 20) << "the frame's remaining time, about";
    refused->deleteLater();
    // The refused request must not have disturbed the transfer: the frame still completes with
    // 200.
    ASSERT_TRUE(waitUntil([&] { return frame->isFinished(); }, 60'000));
    EXPECT_EQ(frame->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    frame->deleteLater();
}

TEST_F(NoctadLine, AReadbackDuringABusScanIsServedBetweenTwoOfItsAddresses) {
    // Cameras=scan replaces the address list. The range 0-60 holds both cameras and keeps a scan
    // to 61 addresses.
    startBus(115200, "ScanAddresses=0-60\nScanSeconds=1\n", "scan");
    ASSERT_TRUE(waitUntil([&] { return log().count("scan found cameras: 3 5") >= 1; }, 60'000))
        << log().toStdString();
    // The next scan begins a second after; ask camera 5 while it asks addresses.
    ASSERT_TRUE(waitUntil([&] { return readbacksOf(3) >= 3; }, 10'000));
    // The log gains a "scan found" line when a scan ends. The same count before and after the
    // request therefore means that no scan ended in between.
    const int scansBefore = log().count("scan found");
    const HttpReply r = http("POST", url("/api/v1/lines/gate/cameras/5/readback"));
    EXPECT_EQ(r.status, 200) << r;
    EXPECT_EQ(log().count("scan found"), scansBefore) << "answered before the scan ended";
    // The count has to grow afterwards, which shows that the scan went on to its end after letting
    // the readback in.
    EXPECT_TRUE(waitUntil([&] { return log().count("scan found") > scansBefore; }, 60'000));
}

TEST_F(NoctadLine, AFrameLongerThanFrameMaxSecondsIsRefusedWithTheReason) {
    // 9600 baud is a twelfth of the 115200 used above, so a frame takes twelve times as long.
    // FrameMaxSeconds is not set here, so the service's default decides.
    startBus(9600, "PollSeconds=1\n");
    waitBothUp();
    if (HasFatalFailure()) {
        return;
    }
    const HttpReply r = http("GET", url("/api/v1/lines/gate/cameras/3/frame.png"));
    EXPECT_EQ(r.status, 409) << r;
    EXPECT_TRUE(r.body.contains("FrameMaxSeconds")) << r;
    // The refusal comes before the camera is asked for anything; no transfer is begun and then cut
    // off.
    EXPECT_EQ(camera_->stats().framesStarted, 0);
}

// SIGTERM with a frame under way and readbacks waiting behind it: each gets its answer, the
// service ends within its bound and says so; a SIGHUP before it (the same file read again)
// changed nothing.
TEST_F(NoctadLine, StopAnswersEveryRequestInFlight) {
    // The high rate keeps the frame short, so that answering it can fit in the 5 s allowed for the
    // stop below.
    startBus(921600, "PollSeconds=1\n");
    waitBothUp();
    if (HasFatalFailure()) {
        return;
    }
    ::kill(static_cast<pid_t>(process_->processId()), SIGHUP);
    // This line appears only after the file has been read again, so waiting for it makes sure the
    // reload is over before the requests start.
    EXPECT_TRUE(waitUntil([&] { return log().contains("lines kept: gate; stopped: none"); }))
        << log().toStdString();
    EXPECT_EQ(process_->state(), QProcess::Running);

    QNetworkAccessManager manager;
    std::vector<QNetworkReply*> replies{
        manager.get(QNetworkRequest(QUrl(url("/api/v1/lines/gate/cameras/3/frame.png"))))};
    ASSERT_TRUE(waitUntil([&] { return camera_->stats().blocksSent > 2; }, 30'000));
    for (int i = 0; i < 3; ++i) {
        QNetworkRequest r(QUrl(url("/api/v1/lines/gate/cameras/5/readback")));
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        replies.push_back(manager.post(r, QByteArray()));
    }
    // The condition is never true, so this just lets events run for 100 ms. The posts need that to
    // leave this process before SIGTERM is sent.
    waitUntil([] { return false; }, 100);
    process_->terminate();
    EXPECT_TRUE(waitUntil([&] { return process_->state() == QProcess::NotRunning; }, 5000))
        << "noctad still running 5 s after SIGTERM";
    // The process may be gone before its last answers have been read from the sockets here, so the
    // replies get a wait of their own.
    EXPECT_TRUE(waitUntil([&] {
        return std::all_of(replies.begin(), replies.end(),
                           [](QNetworkReply* r) { return r->isFinished(); });
    }));
    for (QNetworkReply* r : replies) {
        // Any HTTP status will do, a refusal included; 0 would mean that the connection closed
        // without an answer.
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        EXPECT_NE(status, 0) << "a request in flight got no HTTP answer: "
                             << r->errorString().toStdString();
        r->deleteLater();
    }
    EXPECT_EQ(process_->exitCode(), 0);
    EXPECT_TRUE(log().contains("noctad: stopping")) << log().toStdString();
    EXPECT_TRUE(log().contains("noctad: stopped")) << log().toStdString();
}

// A port that is not there is tried again 1, 2, 4 ... s apart, never more than PollSeconds, and
// is in use again soon after it appears.
TEST_F(NoctadLine, APortNotThereIsTriedAgainAtMostEveryPollSeconds) {
    // Nothing exists at this path yet. startHost links the camera under the same name later, so
    // the ini stays valid.
    device_ = dir_.filePath("later");
    ASSERT_TRUE(startService({}, "[Line gate]\nDevice=" + device_.toUtf8() +
                                     "\nAddressed=1\nCameras=3\nPollSeconds=4\n"));
    // Gives -1 when the metric is missing, which fails the lower bound instead of passing for zero
    // failures.
    const auto failures = [&] {
        static const QRegularExpression n(
            QStringLiteral(R"(nocta_line_open_failures_total\{line="gate"\} (\d+))"));
        const auto m = n.match(QString::fromUtf8(http("GET", url("/metrics")).body));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    waitUntil([] { return false; }, 13'000);
    // Tries at 0, 1, 3, 7 and 11 s: five, where a back-off stuck at a second would have 13.
    EXPECT_GE(failures(), 4);
    // The gaps are 1, 2, 4 and 4 s, the last held by PollSeconds=4 where doubling would give 8.
    // The bounds allow one try more or less than five.
    EXPECT_LE(failures(), 6);
    EXPECT_EQ(log().count("cannot open"), 1) << log().toStdString();
    EXPECT_TRUE(log().contains("no such device")) << log().toStdString();

    camsim::HostOptions options;
    options.camera.address = 3;
    ASSERT_TRUE(startHost(std::move(options), false, QStringLiteral("later")));
    // With at most 4 s between tries, 15 s leaves room for several once the port is there.
    EXPECT_TRUE(waitUntil([&] { return lineUpIs(1); }, 15'000)) << log().toStdString();
}

// One bad configuration. `what` also becomes the test's name, so two rows must not differ only in
// punctuation; `says` is a piece of the expected standard error.
struct Refused {
    const char* what;
    QByteArray ini;  // after [Service] Listen=127.0.0.1:0
    const char* says;
};

class NoctadRefusal : public Noctad, public ::testing::WithParamInterface<Refused> {};

// A configuration that would fail later is refused before anything starts, with status 2, by
// --check and by the service alike.
TEST_P(NoctadRefusal, EndsWithStatusTwoNamingTheKey) {
    const Refused& r = GetParam();
    // Made for every row, though only the row with two lines on one device uses it.
    QFile::link(QStringLiteral("/dev/null"), dir_.filePath("null-link"));
    QByteArray ini = r.ini;
    // Every "DIR" in the text is replaced, so a row must not contain those letters for another
    // purpose.
    ini.replace("DIR", dir_.path().toUtf8());
    const QString config =
        file(QStringLiteral("noctad.ini"), "[Service]\nListen=127.0.0.1:0\n" + ini);
    for (const bool check : {true, false}) {
        // Run directly and not through startService, which would report a failure when the service
        // does not listen.
        QProcess noctad;
        QStringList args{QStringLiteral("--config"), config};
        if (check) {
            args << QStringLiteral("--check");
        }
        noctad.start(QStringLiteral(NOCTAD_EXE), args);
        // Ending by itself is part of the check: a service that accepted the file would keep
        // running and fail here.
        ASSERT_TRUE(noctad.waitForFinished(10'000));
        EXPECT_EQ(noctad.exitCode(), 2) << check;
        const QString said = QString::fromUtf8(noctad.readAllStandardError());
        EXPECT_TRUE(said.contains(QString::fromUtf8(r.says))) << said.toStdString();
    }
}

// The first row gives its length explicitly, because a QByteArray made from a plain literal would
// stop at the NUL and hold only an ordinary device name. In the second, /dev/null is reached once
// directly and once through the link, so comparing the paths as text would not find the clash.
INSTANTIATE_TEST_SUITE_P(
    Table, NoctadRefusal,
    ::testing::Values(Refused{"a NUL in the device",
                              QByteArray("[Line gate]\nDevice=/dev/tty\0S0\n", 29),
                              "control character"},
                      Refused{"one device on two lines through a link",
                              "[Line gate]\nDevice=/dev/null\n[Line yard]\nDevice=DIR/null-link\n",
                              "the device of line gate too"},
                      Refused{"an IPv4 listener written as IPv6",
                              "[Line gate]\nDevice=/dev/null\n[Line "
                              "yard]\nDevice=/dev/zero\nShare=[::ffff:127.0.0.1]:4101\n",
                              "write it as 127.0.0.1"},
                      Refused{"a share port beyond loopback",
                              "[Line gate]\nDevice=/dev/null\nShare=0.0.0.0:4101\n",
                              "ShareRemote=yes"},
                      Refused{"a header without its bracket", "[Line gate\nDevice=/dev/null\n",
                              "without its \"]\""}),
    [](const ::testing::TestParamInfo<Refused>& param) {
        // GoogleTest takes only letters, digits and underscores here: "a NUL in the device"
        // becomes "a_NUL_in_the_device".
        std::string name = param.param.what;
        for (char& c : name) {
            // The cast matters because std::isalnum is undefined for negative values, which a
            // plain char can hold.
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

}  // namespace
}  // namespace nocta::test
