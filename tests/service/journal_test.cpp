// noctad's journal and Enforce=yes: who changed what, in the file, on standard error and through
// the API; profiles put back after drift and after a power cut, a person's change left alone.
#include "noctad_fixture.h"
#include "protocol/command_codes.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>

namespace nocta::test {
namespace {

const QByteArray kTokens = "ops tok-ops-1\nci tok-ci-2\n";

class Journal : public Noctad {
protected:
    // Camera 7 on a bus with 3 and 5 beside it at 115200, polled every second, on a profile of
    // exposure 0, enforced; two named tokens.
    void startBus(const QByteArray& extra = {}, const QByteArray& profile = R"({"exposure":0})",
                  std::vector<std::uint8_t> neighbours = {3, 5},
                  const QByteArray& serviceExtra = {}) {
        camsim::HostOptions options;
        options.camera.address = 7;
        options.camera.neighbours = neighbours;
        options.camera.baud = 115200;
        options.faults.pace = true;
        ASSERT_TRUE(startHost(std::move(options), true));
        const QString tokens = file(QStringLiteral("tokens"), kTokens);
        QFile::setPermissions(tokens, QFile::ReadOwner | QFile::WriteOwner);
        const QString prof =
            file(QStringLiteral("profile.json"),
                 R"({"format":"nocta-profile","version":1,"settings":)" + profile + "}");
        QByteArray cameras = "7";
        for (const std::uint8_t a : neighbours) {
            cameras += "," + QByteArray::number(a);
        }
        ASSERT_TRUE(startService("TokenFile=" + tokens.toUtf8() + "\nState=" +
                                     dir_.filePath("state").toUtf8() + "\n" + serviceExtra,
                                 "[Line gate]\nDevice=" + device_.toUtf8() +
                                     "\nSpeed=115200\nAddressed=1\nCameras=" + cameras +
                                     "\nPollSeconds=1\nProfile=" + prof.toUtf8() +
                                     "\nEnforce=yes\nEnforceSeconds=1\n" + extra));
        ASSERT_TRUE(waitUntil([&] { return cameraEntry(7).value("up").toBool(); }, 20'000));
    }

    // The journal's entries as the file holds them.
    std::vector<QJsonObject> fileEntries(const QString& name = QStringLiteral("journal.jsonl")) {
        std::vector<QJsonObject> out;
        QFile f(dir_.filePath("state/" + name));
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : f.readAll().split('\n')) {
                if (!line.isEmpty()) {
                    out.push_back(QJsonDocument::fromJson(line).object());
                }
            }
        }
        return out;
    }

    // The first entry of `who` about `what` (a beginning) through /api/v1/events.
    QJsonObject apiEntry(const QString& who, const QString& what, int address) {
        const HttpReply r =
            http("GET",
                 url(QStringLiteral("/api/v1/events?since=0&limit=1000&line=gate&address=%1")
                         .arg(address)),
                 {}, "tok-ci-2");
        for (const QJsonValue& v : r.json().value("events").toArray()) {
            const QJsonObject e = v.toObject();
            if (e.value("who").toString() == who && e.value("what").toString().startsWith(what)) {
                return e;
            }
        }
        return {};
    }
};

// Each writer leaves its entry: two clients by their tokens' names, the camera changed behind
// the service's back, the service's own restore. In the file, on standard error and through the
// API alike.
TEST_F(Journal, EveryWriterLeavesItsEntryInTheFileOnStandardErrorAndThroughTheApi) {
    startBus("EnforceHoldSeconds=600\n");
    if (HasFatalFailure()) {
        return;
    }
    const HttpReply settings = http("POST", url("/api/v1/lines/gate/cameras/3/settings"),
                                    R"({"exposure":5})", "tok-ops-1");
    ASSERT_EQ(settings.status, 200) << settings;
    const HttpReply command = http("POST", url("/api/v1/lines/gate/cameras/5/commands"),
                                   R"({"command":"exposure 7"})", "tok-ci-2");
    ASSERT_EQ(command.status, 200) << command;
    camsim::CameraState s = camera_->state();
    s.exposure = 9;  // at the camera, by nobody here
    camera_->setState(s);

    struct Row {
        const char* who;
        const char* what;
        int address;
        QJsonValue before;
        QJsonValue after;
    };
    const std::vector<Row> rows{
        {"ops", "settings", 3, QJsonObject{{"exposure", 0}}, QJsonObject{{"exposure", 5}}},
        {"ci", "command exposure 7", 5, {}, {}},
        {"ci", "settings", 5, QJsonObject{{"exposure", 0}}, QJsonObject{{"exposure", 7}}},
        {"camera", "settings", 7, QJsonObject{{"exposure", 0}}, QJsonObject{{"exposure", 9}}},
        {"service", "restore", 7, QJsonObject{{"exposure", 9}}, QJsonObject{{"exposure", 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.who) + " " + row.what);
        QJsonObject e;
        EXPECT_TRUE(waitUntil(
            [&] { return !(e = apiEntry(row.who, row.what, row.address)).isEmpty(); }, 20'000))
            << log().toStdString();
        if (row.before.isObject()) {
            EXPECT_EQ(e.value("before"), row.before);
            EXPECT_EQ(e.value("after"), row.after);
        }
        EXPECT_TRUE(e.value("time").toString().endsWith("Z")) << "UTC";
        const auto file = fileEntries();
        EXPECT_TRUE(std::any_of(file.begin(), file.end(), [&](const QJsonObject& f) {
            return f == e;
        })) << "the same entry in the file";
        EXPECT_TRUE(
            log().contains("noctad: journal " + QJsonDocument(e).toJson(QJsonDocument::Compact)))
            << "and on standard error";
    }
    // The people's changes stay.
    EXPECT_EQ(camera_->stateOf(3)->exposure, 5);
    EXPECT_EQ(camera_->stateOf(5)->exposure, 7);
    EXPECT_EQ(camera_->state().exposure, 0) << "camera 7 back on its profile";
    EXPECT_FALSE(log().contains("tok-")) << "no token in the log";
    EXPECT_EQ(http("GET", url("/api/v1/events")).status, 401);
}

// The stream gives a change as it happens, and a client back with Last-Event-ID what it missed.
TEST_F(Journal, TheStreamDeliversEachChangeAndResumes) {
    startBus();
    if (HasFatalFailure()) {
        return;
    }
    QTcpSocket stream;
    stream.connectToHost(QHostAddress::LocalHost, port_);
    ASSERT_TRUE(stream.waitForConnected(5000));
    stream.write(
        "GET /api/v1/events/stream HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
        "tok-ci-2\r\n\r\n");
    QByteArray got;
    const auto heard = [&](const QByteArray& what) {
        return waitUntil(
            [&] {
                stream.waitForReadyRead(10);
                got += stream.readAll();
                return got.contains(what);
            },
            10'000);
    };
    ASSERT_TRUE(heard("retry: 3000")) << got.toStdString();
    EXPECT_TRUE(got.contains("text/event-stream"));
    ASSERT_EQ(http("POST", url("/api/v1/lines/gate/cameras/7/commands"), R"({"command":"freeze"})",
                   "tok-ops-1")
                  .status,
              200);
    EXPECT_TRUE(heard("\"what\":\"command freeze\"")) << got.toStdString();
    const QRegularExpression id(
        QStringLiteral("id: (\\d+)\nevent: change\ndata: [^\n]*command freeze"));
    const auto m = id.match(QString::fromUtf8(got));
    ASSERT_TRUE(m.hasMatch());
    stream.abort();

    // Missed while away: the next command, given again to a client that says where it was.
    ASSERT_EQ(http("POST", url("/api/v1/lines/gate/cameras/7/commands"), R"({"command":"live"})",
                   "tok-ops-1")
                  .status,
              200);
    QTcpSocket back;
    back.connectToHost(QHostAddress::LocalHost, port_);
    ASSERT_TRUE(back.waitForConnected(5000));
    back.write(
        "GET /api/v1/events/stream HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer tok-ci-2\r\n"
        "Last-Event-ID: " +
        m.captured(1).toUtf8() + "\r\n\r\n");
    QByteArray again;
    EXPECT_TRUE(waitUntil(
        [&] {
            back.waitForReadyRead(10);
            again += back.readAll();
            return again.contains("command live");
        },
        10'000))
        << again.toStdString();
    EXPECT_FALSE(again.contains("command freeze")) << "only what came after its last event";
}

// Rotation: the bound on each file and the number kept, the numbering going on across files and
// a restart.
TEST_F(Journal, RotationKeepsTheNumberingAndTheBound) {
    startBus();
    if (HasFatalFailure()) {
        return;
    }
    endProgram(*process_);
    stderr_.clear();
    ASSERT_TRUE(startService("TokenFile=" + dir_.filePath("tokens").toUtf8() +
                                 "\nState=" + dir_.filePath("state").toUtf8() +
                                 "\nJournalMaxBytes=4096\nJournalKeep=2\n",
                             "[Line gate]\nDevice=" + device_.toUtf8() +
                                 "\nSpeed=115200\nAddressed=1\nCameras=7\nPollSeconds=5\n"));
    for (int i = 0; i < 90; ++i) {
        ASSERT_EQ(http("POST", url("/api/v1/lines/gate/cameras/7/commands"),
                       i % 2 ? R"({"command":"freeze"})" : R"({"command":"live"})", "tok-ops-1")
                      .status,
                  200);
    }
    const QDir state(dir_.filePath("state"));
    EXPECT_TRUE(state.exists("journal.jsonl.1"));
    EXPECT_TRUE(state.exists("journal.jsonl.2"));
    EXPECT_FALSE(state.exists("journal.jsonl.3")) << "two old files kept";
    std::vector<qint64> seqs;
    for (const QString& name :
         {QStringLiteral("journal.jsonl.2"), QStringLiteral("journal.jsonl.1"),
          QStringLiteral("journal.jsonl")}) {
        EXPECT_LE(QFileInfo(state.filePath(name)).size(), 4096) << name.toStdString();
        for (const QJsonObject& e : fileEntries(name)) {
            seqs.push_back(e.value("seq").toInteger());
        }
    }
    ASSERT_FALSE(seqs.empty());
    for (std::size_t i = 1; i < seqs.size(); ++i) {
        EXPECT_EQ(seqs[i], seqs[i - 1] + 1) << "numbered on across the files";
    }
    endProgram(*process_);
    stderr_.clear();
    ASSERT_TRUE(startService("TokenFile=" + dir_.filePath("tokens").toUtf8() +
                                 "\nState=" + dir_.filePath("state").toUtf8() + "\n",
                             "[Line gate]\nDevice=" + device_.toUtf8() +
                                 "\nSpeed=115200\nAddressed=1\nCameras=7\nPollSeconds=5\n"));
    // The line opens again: its entry numbered on from the last before the restart.
    ASSERT_TRUE(waitUntil([&] {
        const auto entries = fileEntries();
        return !entries.empty() && entries.back().value("what") == "line open";
    }));
    EXPECT_EQ(fileEntries().back().value("seq").toInteger(), seqs.back() + 1);
}

// A power cut at 115200: the camera comes back at 9600 with its power-up settings; the service
// finds it there, moves it back and puts the whole profile on it. A person's change made before
// the cut went with the power, and holds nothing back; the journal says what the cut took.
class PowerCut : public Journal, public ::testing::WithParamInterface<bool> {};

TEST_P(PowerCut, IsUndoneByTheServiceByItself) {
    const bool personChanged = GetParam();
    startBus({}, R"({"exposure":4,"blackLevel":30})", {});
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return camera_->state().exposure == 4; }, 20'000))
        << "on its profile first: " << log().toStdString();
    // ...and read back there, so that the service knows what the cut takes.
    ASSERT_TRUE(waitUntil([&] { return apiEntry("service", "restore", 7).value("result") == "ok"; },
                          10'000))
        << log().toStdString();
    if (personChanged) {
        ASSERT_EQ(http("POST", url("/api/v1/lines/gate/cameras/7/settings"), R"({"gamma":0.7})",
                       "tok-ops-1")
                      .status,
                  200);
    }
    camsim::FaultPlan cut = camera_->faults();
    cut.powerCutAfterMs = 0;
    camera_->setFaults(cut);
    ASSERT_TRUE(waitUntil([&] { return camera_->state().baud == 9600; }, 5000));
    EXPECT_TRUE(waitUntil(
        [&] {
            const camsim::CameraState s = camera_->state();
            return s.baud == 115200 && s.exposure == 4 && s.blackLevel == 30;
        },
        30'000))
        << log().toStdString();
    EXPECT_FALSE(apiEntry("service", "camera speed", 7).isEmpty());
    // What the cut did is the camera's, journaled before the service undoes it: every setting
    // it lost, the person's among them.
    const QJsonObject lost = apiEntry("camera", "settings", 7);
    EXPECT_EQ(lost.value("before").toObject().value("exposure"), 4)
        << QJsonDocument(lost).toJson().toStdString();
    EXPECT_EQ(lost.value("after").toObject().value("exposure"), 0);
    if (personChanged) {
        EXPECT_EQ(lost.value("before").toObject().value("gamma"), 0.7);
        EXPECT_EQ(lost.value("after").toObject().value("gamma"), 0.45);
    }
    QJsonObject restore;
    EXPECT_TRUE(waitUntil(
        [&] { return !(restore = apiEntry("service", "restore after power-up", 7)).isEmpty(); },
        10'000))
        << log().toStdString();
    EXPECT_EQ(restore.value("result"), "ok") << QJsonDocument(restore).toJson().toStdString();
    EXPECT_TRUE(
        http("GET", url("/metrics"))
            .body.contains("nocta_camera_profile_restores_total{address=\"7\",line=\"gate\","
                           "result=\"ok\"}"));
}

INSTANTIATE_TEST_SUITE_P(Journal, PowerCut, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& row) {
                             return row.param ? "AfterAPersonsChange" : "Untouched";
                         });

// A camera that refuses a value is journaled once and left until its settings change.
TEST_F(Journal, ARefusingCameraIsJournaledOnce) {
    startBus();
    if (HasFatalFailure()) {
        return;
    }
    camsim::FaultPlan refusing = camera_->faults();
    refusing.refusedCodes = {cmd::cmdExposure};
    camera_->setFaults(refusing);
    camsim::CameraState s = camera_->state();
    s.exposure = 9;
    camera_->setState(s);
    const auto restores = [&] {
        const HttpReply r =
            http("GET", url("/api/v1/events?since=0&limit=1000&address=7"), {}, "tok-ci-2");
        int n = 0;
        for (const QJsonValue& v : r.json().value("events").toArray()) {
            n += v.toObject().value("what").toString() == "restore" ? 1 : 0;
        }
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return restores() == 1; }, 20'000)) << log().toStdString();
    waitUntil([] { return false; }, 5000);  // five more polls, EnforceSeconds=1
    EXPECT_EQ(restores(), 1);
    EXPECT_TRUE(
        apiEntry("service", "restore", 7).value("result").toString().startsWith("not taken"));
}

TEST_F(Journal, AnUnwritableJournalIsSaidAndTheServiceRunsOn) {
    startBus({}, R"({"exposure":0})", {}, "Journal=/proc/nocta/journal.jsonl\n");
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(log().count("cannot write the journal"), 1) << log().toStdString();
    ASSERT_EQ(http("POST", url("/api/v1/lines/gate/cameras/7/commands"), R"({"command":"freeze"})",
                   "tok-ops-1")
                  .status,
              200);
    EXPECT_TRUE(log().contains("\"what\":\"command freeze\"")) << "the entry on standard error";
    EXPECT_FALSE(apiEntry("ops", "command freeze", 7).isEmpty()) << "and answered from memory";
}

}  // namespace
}  // namespace nocta::test
