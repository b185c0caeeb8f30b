// noctad's picture checks against a virtual camera whose picture can be covered, darkened,
// blinded, blurred, moved or frozen: each raises its problem and no other, in the JSON and the
// metrics; baselines are kept over a restart; checks keep out of a share client's way.
#include "noctad_fixture.h"
#include "picture/picture_problems.h"

#include <QDir>
#include <QFile>

namespace nocta::test {
namespace {

class PictureService : public Noctad {
protected:
    // Camera 3 at 921600 with sensor noise, checked every `seconds` (0: only when asked), the
    // first 72 rows; the state kept in `state`.
    void startChecked(int seconds, const QByteArray& extra = {}, const QString& state = {},
                      int rows = 72) {
        if (!camera_) {
            camsim::HostOptions options;
            options.camera.address = 3;
            options.camera.baud = 921600;
            options.faults.pace = true;
            options.faults.noise = 4;
            ASSERT_TRUE(startHost(std::move(options), false, QStringLiteral("cam")));
        }
        const QString where = state.isEmpty() ? dir_.filePath("state") : state;
        ASSERT_TRUE(startService("State=" + where.toUtf8() + "\n",
                                 "[Line gate]\nDevice=" + device_.toUtf8() +
                                     "\nSpeed=921600\nAddressed=0\nPollSeconds=1\nPictureRows=" +
                                     QByteArray::number(rows) + "\nPictureSeconds=" +
                                     QByteArray::number(seconds == 0 ? 86400 : seconds) + "\n" +
                                     extra));
        ASSERT_TRUE(waitUntil([&] { return cameraEntry(0).value("up").toBool(); }, 20'000))
            << log().toStdString();
    }

    void setPicture(camsim::PictureFault fault) {
        camsim::FaultPlan plan = camera_->faults();
        plan.picture = fault;
        camera_->setFaults(plan);
    }

    HttpReply check() {
        return http("POST", url("/api/v1/lines/gate/cameras/0/picture/check"), {}, {}, 60'000);
    }

    static QStringList problems(const HttpReply& r) {
        QStringList out;
        for (const QJsonValue& v : r.json().value("problems").toArray()) {
            out << v.toString();
        }
        return out;
    }

    // nocta_camera_picture_problem{problem=word} for camera 0, as /metrics shows it.
    int problemMetric(const char* word) {
        const QRegularExpression m(
            QStringLiteral(
                R"(nocta_camera_picture_problem\{address="0",line="gate",problem="%1"\} (\d))")
                .arg(QLatin1String(word)));
        const auto found = m.match(QString::fromUtf8(http("GET", url("/metrics")).body));
        return found.hasMatch() ? found.captured(1).toInt() : -1;
    }
};

// Each fault of the picture raises its problem and no other, in the answer and in the metrics.
TEST_F(PictureService, EachFaultOfThePictureRaisesItsProblemAndNoOther) {
    startChecked(0);
    if (HasFatalFailure()) {
        return;
    }
    const HttpReply baseline = http("POST", url("/api/v1/lines/gate/cameras/0/picture/baseline"));
    ASSERT_EQ(baseline.status, 200) << baseline;
    EXPECT_TRUE(baseline.json().value("baseline").toBool());
    struct Row {
        camsim::PictureFault fault;
        const char* problem;  // nullptr: none
    };
    for (const Row& row :
         {Row{camsim::PictureFault::none, nullptr}, Row{camsim::PictureFault::covered, "flat"},
          Row{camsim::PictureFault::dark, "dark"}, Row{camsim::PictureFault::bright, "bright"},
          Row{camsim::PictureFault::blurred, "blurred"}, Row{camsim::PictureFault::moved, "moved"},
          Row{camsim::PictureFault::frozen, "frozen"}}) {
        SCOPED_TRACE(camsim::pictureFaultWord(row.fault));
        setPicture(row.fault);
        check();  // a frozen camera shows it on the second look
        const HttpReply r = check();
        ASSERT_EQ(r.status, 200) << r;
        EXPECT_EQ(problems(r), row.problem ? QStringList{row.problem} : QStringList{}) << r;
        for (const ProblemInfo& info : problemTable()) {
            const std::string word(info.word.data(), info.word.size());
            EXPECT_EQ(problemMetric(word.c_str()), row.problem && word == row.problem ? 1 : 0)
                << word;
        }
    }
    // A normal camera with noise, over many checks: nothing.
    setPicture(camsim::PictureFault::none);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(problems(check()), QStringList{}) << i;
    }
}

TEST_F(PictureService, ABaselineIsUsedClearedKeptOverARestartAndSkippedUnderOtherSettings) {
    const QString state = dir_.filePath("state");
    startChecked(0, {}, state);
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_EQ(http("POST", url("/api/v1/lines/gate/cameras/0/picture/baseline")).status, 200);
    EXPECT_TRUE(QFile::exists(state + "/pictures/gate/0/baseline.png"));
    EXPECT_TRUE(QFile::exists(state + "/pictures/gate/0/baseline.json"));

    // Kept over a restart: the moved camera is told by the baseline of the run before.
    endProgram(*process_);
    stderr_.clear();
    startChecked(0, {}, state);
    if (HasFatalFailure()) {
        return;
    }
    setPicture(camsim::PictureFault::moved);
    EXPECT_EQ(problems(check()), QStringList{"moved"});

    // At other settings a comparison is not judged, and the report says why.
    camsim::CameraState s = camera_->state();
    s.exposure = 6;
    camera_->setState(s);
    ASSERT_TRUE(waitUntil([&] {
        return cameraEntry(0).value("settings").toObject().value("exposure").toInt() == 6;
    }));
    const HttpReply other = check();
    EXPECT_FALSE(problems(other).contains("moved")) << other;
    EXPECT_TRUE(other.body.contains("other-settings")) << other;

    // Cleared: no comparison at all.
    const HttpReply removed = http("DELETE", url("/api/v1/lines/gate/cameras/0/picture/baseline"));
    EXPECT_EQ(removed.status, 200) << removed;
    EXPECT_FALSE(QFile::exists(state + "/pictures/gate/0/baseline.png"));
    EXPECT_TRUE(check().body.contains("no-baseline"));
    EXPECT_EQ(http("GET", url("/api/v1/lines/gate/cameras/0/picture.png")).status, 200);
}

TEST_F(PictureService, ChecksComeByThemselvesAndKeepTheLastFrames) {
    startChecked(1, "PictureKeep=3\n");
    if (HasFatalFailure()) {
        return;
    }
    setPicture(camsim::PictureFault::covered);
    EXPECT_TRUE(waitUntil([&] { return problemMetric("flat") == 1; }, 30'000))
        << log().toStdString();
    setPicture(camsim::PictureFault::none);
    EXPECT_TRUE(waitUntil([&] { return problemMetric("flat") == 0; }, 30'000));
    const QDir kept(dir_.filePath("state/pictures/gate/0"));
    EXPECT_TRUE(
        waitUntil([&] { return kept.entryList({"check-*.png"}, QDir::Files).size() == 3; }));
    EXPECT_TRUE(log().contains("camera 0's picture: flat")) << log().toStdString();
}

TEST_F(PictureService, AnUnwritableStateDirectoryIsSaidOnceAndTheChecksGoOn) {
    startChecked(1, {}, QStringLiteral("/proc/nocta-state"));
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_TRUE(waitUntil(
        [&] {
            return http("GET", url("/api/v1/lines/gate/cameras/0/picture")).status == 200 &&
                   http("GET", url("/metrics"))
                       .body.contains(
                           "nocta_line_transactions_total{kind=\"picture\",line=\"gate\"} 3");
        },
        30'000))
        << log().toStdString();
    EXPECT_EQ(log().count("cannot keep pictures"), 1) << log().toStdString();
}

TEST_F(PictureService, AFrameLongerThanFrameMaxSecondsIsNotChecked) {
    startChecked(1, "FrameMaxSeconds=1\n", {}, 288);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_TRUE(waitUntil([&] { return log().contains("no checks on this line"); }, 10'000))
        << log().toStdString();
    EXPECT_EQ(camera_->stats().framesStarted, 0);
}

}  // namespace
}  // namespace nocta::test

namespace nocta::test {
namespace {

// A line at 9600 affords a check of a few rows: the download stops after the block that holds
// the last of them.
TEST_F(PictureService, APartialCheckAt9600TakesOnlyItsRows) {
    camsim::HostOptions options;
    options.camera.baud = 9600;
    options.faults.pace = true;
    options.faults.noise = 4;
    ASSERT_TRUE(startHost(std::move(options), false, QStringLiteral("slow")));
    ASSERT_TRUE(startService({}, "[Line gate]\nDevice=" + device_.toUtf8() +
                                     "\nPollSeconds=5\nPictureSeconds=86400\nPictureRows=8\n"));
    ASSERT_TRUE(waitUntil([&] { return cameraEntry(0).value("up").toBool(); }, 20'000));
    const HttpReply r = check();
    ASSERT_EQ(r.status, 200) << r;
    EXPECT_EQ(r.json().value("rows").toInt(), 8);
    EXPECT_EQ(camera_->stats().framesStopped, 1);
    EXPECT_EQ(camera_->stats().blocksSent, 2);
}

// The real Prometheus sees a covered camera's problem come and go.
TEST_F(PictureService, PrometheusSeesAProblemComeAndGo) {
    ASSERT_FALSE(PrometheusServer::program().isEmpty());
    startChecked(1);
    if (HasFatalFailure()) {
        return;
    }
    PrometheusServer prometheus;
    QString error;
    ASSERT_TRUE(prometheus.start(port_, error)) << error.toStdString();
    const auto flat = [&] {
        for (const auto& [labels, value] :
             prometheus.query(QStringLiteral("nocta_camera_picture_problem{problem=\"flat\"}"))) {
            return std::optional<double>(value);
        }
        return std::optional<double>();
    };
    EXPECT_TRUE(waitUntil([&] { return flat() == 0.0; }, 30'000));
    setPicture(camsim::PictureFault::covered);
    EXPECT_TRUE(waitUntil([&] { return flat() == 1.0; }, 30'000));
    setPicture(camsim::PictureFault::none);
    EXPECT_TRUE(waitUntil([&] { return flat() == 0.0; }, 30'000));
}

}  // namespace
}  // namespace nocta::test
