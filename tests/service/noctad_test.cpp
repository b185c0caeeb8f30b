// noctad as a site runs it: the program polling virtual cameras, its API, and the real
// Prometheus scraping it.
#include "noctad_fixture.h"
#include "protocol/command_codes.h"
#include "support/ser2net_server.h"

#include <QImage>

namespace nocta::test {
namespace {

// Runs noctad as a separate program in front of virtual cameras and checks what API clients,
// Prometheus and a reader of the log get to see. Each test starts its cameras before the service,
// since the ini must name their device or the serial server put before it. The tests then change a
// camera, its faults or the connection behind the service's back, and wait for the change to show
// in an answer, a metric or the log. Because polling, scraping and reopening take their own time,
// such changes are waited for with a limit instead of being read once.
const QByteArray kToken = "tok-3f9a";

// Ends inside [Line gate] with a newline, so a caller can append further keys of the line, as the
// Prometheus test does with Profile. Polling every second keeps the waits short.
QByteArray busLine(const QString& device, const QByteArray& cameras, int speed = 9600) {
    return "[Line gate]\nDevice=" + device.toUtf8() + "\nSpeed=" + QByteArray::number(speed) +
           "\nRS485=1\nAddressed=1\nCameras=" + cameras + "\nPollSeconds=1\n";
}

// What noctad said of a port that went away and came back: that it went, once, why it could not
// be opened again, once, and how many tries failed meanwhile, none of them said on its own.
void expectReopeningSaidOnce(const QString& log) {
    // The log's own lines; the journal's entries say the same again, once each.
    QStringList lines = log.split(QLatin1Char('\n'));
    // Journal entries repeat what the log says; left in, they would make a message that was said
    // once count as two.
    lines.removeIf(
        [](const QString& l) { return l.startsWith(QLatin1String("noctad: journal ")); });
    const QString said = lines.join(QLatin1Char('\n'));
    EXPECT_EQ(said.count("went away"), 1) << said.toStdString();
    // None at all passes too. That tries did fail is shown by the next check, which wants their
    // total mentioned.
    EXPECT_LE(said.count("cannot open"), 1) << said.toStdString();
    EXPECT_TRUE(said.contains("failed tries")) << said.toStdString();
}

TEST_F(Noctad, PrometheusSeesBothCamerasUpThenOneOffProfileThenOneSilent) {
    ASSERT_FALSE(PrometheusServer::program().isEmpty())
        << "prometheus is not installed (scripts/install-deps installs it)";
    // The host's own state and faults are those of camera 3; camera 5 is its neighbour and stays
    // as it is when they change.
    auto& camera = startCameras(3, {5});
    // Exposure 0 is what the virtual camera starts with, so the profile matches until the test
    // changes it.
    const QString profile =
        file("night.json", R"({"format":"nocta-profile","version":1,"settings":{"exposure":0}})");
    ASSERT_TRUE(startService({}, busLine(device_, "3,5") + "Profile=" + profile.toUtf8() + "\n"));
    PrometheusServer prometheus;
    QString error;
    // port_ is known only after startService has read it from the log, so Prometheus has to start
    // second.
    ASSERT_TRUE(prometheus.start(port_, error)) << error.toStdString();

    // cameraValue gives an optional, and an empty one equals no number: a series that is missing
    // counts neither as up nor as down.
    const auto upIs = [&](int address, double value) {
        return prometheus.cameraValue("nocta_camera_up", address) == value;
    };
    // A change passes two stages before it is seen here, the service's poll and then Prometheus's
    // scrape, each about a second apart.
    EXPECT_TRUE(waitUntil([&] { return upIs(3, 1) && upIs(5, 1); }, 60'000)) << log().toStdString();
    EXPECT_EQ(prometheus.cameraValue("nocta_camera_profile_match", 3), 1.0);

    // The exposition passes Prometheus's own check.
    QProcess promtool;
    promtool.start(QStringLiteral("promtool"),
                   {QStringLiteral("check"), QStringLiteral("metrics")});
    ASSERT_TRUE(promtool.waitForStarted());
    promtool.write(http("GET", url("/metrics")).body);
    // promtool reads the metrics from standard input up to its end; without closing the channel it
    // would go on waiting for more.
    promtool.closeWriteChannel();
    ASSERT_TRUE(promtool.waitForFinished(30'000));
    EXPECT_EQ(promtool.exitCode(), 0) << promtool.readAll().toStdString();

    // Camera 3's exposure changed behind the service's back.
    camsim::CameraState state = camera.state();
    // The profile wants 0, so 7 must turn the match to 0 and give one mismatch series, for
    // exposure.
    state.exposure = 7;
    camera.setState(state);
    EXPECT_TRUE(waitUntil(
        [&] { return prometheus.cameraValue("nocta_camera_profile_match", 3) == 0.0; }, 60'000));
    const auto mismatch =
        prometheus.query("nocta_camera_profile_mismatch{address=\"3\",setting=\"exposure\"}");
    ASSERT_EQ(mismatch.size(), 1u);
    EXPECT_EQ(mismatch[0].second, 1.0);
    // The mismatch belongs to camera 3 alone, although the profile is set for the whole line.
    EXPECT_EQ(prometheus.cameraValue("nocta_camera_profile_match", 5), 1.0);

    // Camera 3 stops answering; camera 5 on the same line goes on.
    camsim::FaultPlan silent = camera.faults();
    silent.silent = true;
    camera.setFaults(silent);
    EXPECT_TRUE(waitUntil([&] { return upIs(3, 0); }, 60'000)) << log().toStdString();
    EXPECT_EQ(prometheus.cameraValue("nocta_camera_up", 5), 1.0);
    // Camera 3 goes on being polled while it is silent, yet the log may say so only once.
    EXPECT_EQ(log().count("camera 3 silent"), 1) << log().toStdString();
}

// One request and the answer it should get. An empty path asks for the list of lines itself, and
// an empty token sends no Authorization header at all.
struct Request {
    const char* what;
    QByteArray method;
    QString path;  // below /api/v1/lines/
    QByteArray body;
    QByteArray token;
    int status;
    const char* says;  // a piece of the answer
};

TEST_F(Noctad, ApiAnswersEachRequestWithItsStatus) {
    auto& camera = startCameras(3, {5}, false);
    // The file ends with a newline that the requests' token does not have, so the service must not
    // count it as part of the token.
    const QString token = file("token", kToken + "\n");
    // No camera answers at 9, though it is configured. That separates a silent camera (504) from
    // camera 4, which the line does not know (404).
    ASSERT_TRUE(startService("TokenFile=" + token.toUtf8() + "\n", busLine(device_, "3,5,9")));
    ASSERT_TRUE(waitUntil([&] { return cameraEntry(5).value("up").toBool(); }, 30'000));
    const camsim::CameraState before = camera.state();

    // The rows expecting 200 only read, so the camera's state must be the same after the whole
    // table. The wrong token differs from the right one in its last character only.
    const std::vector<Request> table{
        {"lines need no token", "GET", "", {}, {}, 200, "\"line\":\"gate\""},
        {"readback", "POST", "gate/cameras/3/readback", {}, kToken, 200, "\"exposure\":0"},
        {"no token", "POST", "gate/cameras/3/readback", {}, {}, 401, "token"},
        {"wrong token", "POST", "gate/cameras/3/readback", {}, "tok-3f9b", 401, "token"},
        {"unknown line", "POST", "yard/cameras/3/readback", {}, kToken, 404, "yard"},
        {"unknown camera", "POST", "gate/cameras/4/readback", {}, kToken, 404, "4"},
        {"silent camera", "POST", "gate/cameras/9/readback", {}, kToken, 504, "does not answer"},
        {"readback takes no body", "POST", "gate/cameras/3/readback", "{\"x\":1}", kToken, 400,
         "x"},
        {"out of range", "POST", "gate/cameras/3/settings", "{\"exposure\":99}", kToken, 400,
         "exposure"},
        {"unknown key", "POST", "gate/cameras/3/settings", "{\"exposur\":1}", kToken, 400,
         "exposur"},
        {"wrong type", "POST", "gate/cameras/3/settings", "{\"blc\":\"yes\"}", kToken, 400, "blc"},
        {"not JSON", "POST", "gate/cameras/3/settings", "{exposure", kToken, 400, "not JSON"},
        {"not an object", "POST", "gate/cameras/3/settings", "[1]", kToken, 400, "object"},
        {"no settings", "POST", "gate/cameras/3/settings", "{}", kToken, 400, "no setting"},
        {"unknown command", "POST", "gate/cameras/3/commands", "{\"command\":\"fly\"}", kToken, 400,
         "fly"},
        {"command not a string", "POST", "gate/cameras/3/commands", "{\"command\":5}", kToken, 400,
         "string"},
        {"frame needs the token", "GET", "gate/cameras/3/frame.png", {}, {}, 401, "token"},
        {"no such resource", "GET", "gate/cameras/3/frame.gif", {}, kToken, 404, "frame.gif"},
    };
    for (const Request& r : table) {
        // Adds the row's description to any failure below, which would otherwise point at the same
        // lines for every row.
        SCOPED_TRACE(r.what);
        const HttpReply reply = http(
            r.method,
            url(r.path.isEmpty() ? QStringLiteral("/api/v1/lines") : "/api/v1/lines/" + r.path),
            r.body, r.token);
        EXPECT_EQ(reply.status, r.status) << reply;
        EXPECT_TRUE(reply.body.contains(r.says)) << reply;
        // Errors must be JSON objects with an "error" key, not just a status with some text.
        if (r.status >= 400) {
            EXPECT_TRUE(reply.json().contains("error")) << reply;
        }
    }
    // Compares the whole state, so a refused request that changed any part of it would show.
    EXPECT_EQ(camera.state(), before) << "no refused request reached the camera";

    // A named command goes out as the tool sends it.
    const HttpReply freeze = http("POST", url("/api/v1/lines/gate/cameras/3/commands"),
                                  R"({"command":"freeze"})", kToken);
    EXPECT_EQ(freeze.status, 200) << freeze;
    EXPECT_TRUE(waitUntil([&] { return camera.state().frozen; }));
    // Checked last, after requests with the right token and with wrong ones have been handled.
    EXPECT_FALSE(log().contains(QString::fromUtf8(kToken))) << "the token is never logged";
}

TEST_F(Noctad, SettingsAreSentReadBackAndWhatTheCameraRefusedIsNamed) {
    auto& camera = startCameras(3, {}, false);
    ASSERT_TRUE(startService({}, busLine(device_, "3")));
    ASSERT_TRUE(waitUntil([&] { return cameraEntry(3).value("up").toBool(); }, 30'000));

    // Three kinds of value in one request: a number, a boolean and a word.
    const HttpReply taken = http("POST", url("/api/v1/lines/gate/cameras/3/settings"),
                                 R"({"exposure":5,"blc":true,"gain":"auto"})");
    ASSERT_EQ(taken.status, 200) << taken;
    EXPECT_TRUE(taken.json().value("notTaken").toArray().isEmpty()) << taken;
    EXPECT_EQ(camera.state().exposure, 5);
    EXPECT_TRUE(camera.state().blc);
    // The answer carries the camera's settings as well, so a client need not ask again to see what
    // was taken.
    EXPECT_EQ(
        taken.json().value("camera").toObject().value("settings").toObject().value("exposure"), 5);

    camsim::FaultPlan refusing;
    // The camera now refuses the exposure command, so the 5 set above stays in force.
    refusing.refusedCodes = {cmd::cmdExposure};
    camera.setFaults(refusing);
    const HttpReply refused =
        http("POST", url("/api/v1/lines/gate/cameras/3/settings"), R"({"exposure":9})");
    // Still 200 although the setting was not taken: a client has to look at notTaken to learn
    // that.
    ASSERT_EQ(refused.status, 200) << refused;
    const QJsonArray notTaken = refused.json().value("notTaken").toArray();
    ASSERT_EQ(notTaken.size(), 1) << refused;
    // The entry names the setting with both values: 9 was wanted, and 5, left from the first
    // request, was found.
    EXPECT_EQ(notTaken[0].toObject().value("setting"), "exposure");
    EXPECT_EQ(notTaken[0].toObject().value("wanted"), 9) << "values as a profile file has them";
    EXPECT_EQ(notTaken[0].toObject().value("found"), 5);
}

TEST_F(Noctad, FrameIsTheCamerasPictureAndMetricsAnswerWhileItComes) {
    // Built by hand because startCameras has no parameter for the baud rate, which busLine must be
    // given as well.
    camsim::HostOptions options;
    options.camera.address = 3;
    options.camera.baud = 921600;
    options.faults.pace = true;
    ASSERT_TRUE(startHost(std::move(options), false, QStringLiteral("fast")));
    camsim::CameraState state = camera_->state();
    state.exposure = 9;
    camera_->setState(state);
    // Taken after the exposure is set and before the service starts; the state must not change
    // from here on, or the frame would be compared with another picture.
    const camsim::Picture picture = camera_->currentPicture();
    ASSERT_TRUE(startService({}, busLine(device_, "3", 921600)));
    ASSERT_TRUE(waitUntil([&] { return cameraEntry(3).value("up").toBool(); }, 30'000));

    QNetworkAccessManager manager;
    QNetworkReply* frame =
        manager.get(QNetworkRequest(QUrl(url("/api/v1/lines/gate/cameras/3/frame.png"))));
    // The frame's request is on the line; a scrape is not queued behind it.
    ASSERT_TRUE(waitUntil([&] { return camera_->stats().blocksSent > 0; }, 30'000));
    const HttpReply metrics = http("GET", url("/metrics"));
    EXPECT_EQ(metrics.status, 200);
    // This order is the proof: had the scrape waited for the line, the frame would be complete by
    // now.
    EXPECT_FALSE(frame->isFinished()) << "the scrape came back before the frame";
    ASSERT_TRUE(waitUntil([&] { return frame->isFinished(); }, 60'000));
    EXPECT_EQ(frame->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // Converted to one byte per pixel, so that the rows can be compared with the picture byte by
    // byte.
    const QImage image =
        QImage::fromData(frame->readAll(), "PNG").convertToFormat(QImage::Format_Grayscale8);
    frame->deleteLater();
    // An ASSERT, because the loop below reads 752 bytes from each of 288 rows and would run past a
    // smaller image.
    ASSERT_EQ(image.size(), QSize(752, 288));
    bool same = true;
    // Goes row by row because QImage may pad its rows, while the picture has none: row 287 starts
    // at 287 x 752 = 215824. It stops at the first row that differs.
    for (int y = 0; y < 288 && same; ++y) {
        same = std::equal(image.constScanLine(y), image.constScanLine(y) + 752,
                          picture.begin() + static_cast<std::ptrdiff_t>(y) * 752);
    }
    EXPECT_TRUE(same) << "the frame holds the camera's picture";
}

TEST_F(Noctad, APortThatWentAwayIsReopenedWithBackOffSaidOnce) {
    startCameras(3, {}, false);
    ASSERT_TRUE(startService({}, busLine(device_, "3")));
    ASSERT_TRUE(waitUntil([&] { return cameraEntry(3).value("up").toBool(); }, 30'000));

    camera_->stop();  // the device goes away
    ASSERT_TRUE(waitUntil([&] { return lineUpIs(0); }, 30'000)) << log().toStdString();
    EXPECT_FALSE(cameraEntry(3).value("up").toBool());
    // Several tries fail meanwhile (1, 2, 4 s apart), each unsaid.
    QThread::sleep(4);
    // The new host is linked under the same name, so the Device in the running service's ini leads
    // to a camera again.
    startCameras(3, {}, false);
    ASSERT_TRUE(waitUntil([&] { return cameraEntry(3).value("up").toBool(); }, 30'000))
        << log().toStdString();
    // The log is read after the camera is back, so it covers the whole time from loss to recovery.
    expectReopeningSaidOnce(log());
}

TEST_F(Noctad, ADroppedSerialServerIsReopenedWithBackOffAndTheCamerasComeBack) {
    ASSERT_FALSE(Ser2netServer::program().isEmpty())
        << "ser2net is not installed (scripts/install-deps installs it)";
    startCameras(3, {5});
    Ser2netServer server;
    // ser2net holds the pty and the service reaches it over the network, so losing the server
    // differs from losing the device: the cameras themselves keep running.
    ASSERT_TRUE(server.start(device_, Ser2netServer::Rfc2217)) << server.error().toStdString();
    ASSERT_TRUE(startService({}, busLine(server.url(), "3,5")));
    const auto bothUp = [&] {
        return cameraEntry(3).value("up").toBool() && cameraEntry(5).value("up").toBool();
    };
    ASSERT_TRUE(waitUntil(bothUp, 30'000)) << log().toStdString();

    server.stop();  // every connection drops, and nothing listens on the port
    ASSERT_TRUE(waitUntil([&] { return lineUpIs(0); }, 30'000)) << log().toStdString();
    // Both entries must go down with the line, not keep the state of their last good poll.
    EXPECT_FALSE(cameraEntry(3).value("up").toBool());
    EXPECT_FALSE(cameraEntry(5).value("up").toBool());
    // Tries 1, 2 and 4 s apart are refused meanwhile, each unsaid.
    QThread::sleep(4);
    // The ini is not written again, so the service can recover only if the server returns at the
    // same address.
    ASSERT_TRUE(server.start(device_, Ser2netServer::Rfc2217)) << server.error().toStdString();
    ASSERT_TRUE(waitUntil(bothUp, 60'000)) << log().toStdString();
    expectReopeningSaidOnce(log());
    EXPECT_TRUE(lineUpIs(1));
}

TEST_F(Noctad, TheBusIsScannedAgainEveryScanSecondsAndItsCamerasFollow) {
    auto& camera = startCameras(3, {5}, false);
    // Without ScanAddresses the scan covers all addresses, which is why the waits here are much
    // longer than elsewhere.
    ASSERT_TRUE(startService({}, "[Line gate]\nDevice=" + device_.toUtf8() +
                                     "\nAddressed=1\nCameras=scan\nScanSeconds=1\n"
                                     "PollSeconds=1\n"));
    // Each scan asks every address, most of them silent: the better part of a minute.
    ASSERT_TRUE(waitUntil([&] { return log().contains("scan found cameras: 3 5"); }, 180'000))
        << log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return cameraEntry(5).value("up").toBool(); }, 30'000));

    camsim::FaultPlan silent = camera.faults();
    silent.silent = true;  // camera 3 answers no more: the next scan leaves it out
    camera.setFaults(silent);
    // The newline ends the list after 5, so a scan that found more cameras behind it would not
    // match.
    ASSERT_TRUE(waitUntil([&] { return log().contains("scan found cameras: 5\n"); }, 180'000))
        << log().toStdString();
    // A camera that a scan no longer finds is removed, not shown as down as a configured one would
    // be.
    EXPECT_TRUE(cameraEntry(3).isEmpty());
    EXPECT_FALSE(http("GET", url("/metrics")).body.contains("address=\"3\""))
        << "the series of a camera the line no longer has are gone";
    EXPECT_TRUE(waitUntil([&] { return cameraEntry(5).value("up").toBool(); }, 30'000));
    // 404 and not the 504 of a silent camera, because the line no longer has this address.
    EXPECT_EQ(http("POST", url("/api/v1/lines/gate/cameras/3/readback")).status, 404);
}

}  // namespace
}  // namespace nocta::test
