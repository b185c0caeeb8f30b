// noctad's metrics read against the virtual camera: each family's value for the state the camera
// holds, the failures by their reason, the times in seconds, and the JSON's values as a profile
// file writes them.
#include "noctad_fixture.h"

#include <QDateTime>
#include <QProcess>

#include <cmath>

namespace nocta::test {
namespace {

// Sets a virtual camera to known values, lets the service poll it, and compares the metrics page
// and the JSON with those values. scrape() fetches the page into scrape_, and value() looks up one
// series in that stored text, so a scrape must come before a lookup and a new state needs a new
// scrape. The test goes from fixed values to automatic ones and then to a wrong reply, waiting
// each time until a poll has brought the change into a scrape. The last scrape goes through
// promtool.
class Metrics : public Noctad {
protected:
    // The value of one series of the last scrape; nothing when it is not there.
    std::optional<double> value(const QString& series) {
        for (const QByteArray& line : scrape_.split('\n')) {
            // The space after the name stops a longer series name from matching. Labels must be
            // spelled in the order the service writes them, address before line.
            if (line.startsWith(series.toUtf8() + ' ')) {
                // The offset counts the characters of a QString in an array of bytes, which agrees
                // only while the series name is ASCII.
                return line.mid(series.size() + 1).toDouble();
            }
        }
        return std::nullopt;
    }
    void scrape() { scrape_ = http("GET", url("/metrics")).body; }

    QByteArray scrape_;
};

TEST_F(Metrics, EachFamilyHoldsWhatTheCameraHolds) {
    auto& camera = startCameras(3, {}, false);
    camsim::CameraState s = camera.state();
    s.addressedMode = true;
    s.exposure = 5;                // 500 us
    s.gain = 100;                  // 100 x 0.0940626 dB
    s.gamma = camsim::Gamma::g07;  // 0.7
    s.sharpness = 4;               // +50%
    s.contrast = false;
    s.blc = true;
    s.titles = camsim::Titles::on;
    s.nightFields = 0x83;  // automatic, 2^3 fields
    s.nightPixels = 0x02;  // 3 pixels
    s.nightLines = 0x81;   // automatic, 2 lines
    camera.setState(s);
    // The camera holds exposure 5 and gain 100, so it differs from both of these settings.
    const QString profile =
        file("p.json",
             R"({"format":"nocta-profile","version":1,"settings":{"exposure":4,"gain":"auto"}})");
    ASSERT_TRUE(startService(
        {}, "[Line gate]\nDevice=" + device_.toUtf8() +
                "\nAddressed=1\nCameras=3,9\nPollSeconds=1\nProfile=" + profile.toUtf8() + "\n"));
    ASSERT_TRUE(waitUntil([&] { return cameraEntry(3).value("up").toBool(); }, 20'000));
    // The camera can be up before the first round of polls has ended, so this waits for the
    // round's time too. The values below are read from the scrape that ends the wait.
    ASSERT_TRUE(waitUntil(
        [&] {
            scrape();
            return value(R"(nocta_line_poll_cycle_seconds{line="gate"})").has_value();
        },
        20'000));
    const QString cam = R"({address="3",line="gate"})";
    struct Row {
        const char* family;
        double expected;
    };
    // The expected values are in the metric's units: exposure 5 is 500 us, so 0.0005 s, and gain
    // 100 is 100 x 0.0940626 = 9.40626 dB. A night setting gives two series: 0x83 gives 8 fields
    // with automatic 1, 0x02 gives 3 pixels with automatic 0.
    for (const Row& row :
         {Row{"nocta_camera_up", 1}, Row{"nocta_camera_exposure_seconds", 500e-6},
          Row{"nocta_camera_exposure_auto", 0}, Row{"nocta_camera_gain_decibels", 9.40626},
          Row{"nocta_camera_gain_auto", 0}, Row{"nocta_camera_gamma", 0.7},
          Row{"nocta_camera_sharpness_ratio", 0.5}, Row{"nocta_camera_contrast_enabled", 0},
          Row{"nocta_camera_blc_enabled", 1}, Row{"nocta_camera_night_fields", 8},
          Row{"nocta_camera_night_fields_auto", 1}, Row{"nocta_camera_night_pixels", 3},
          Row{"nocta_camera_night_pixels_auto", 0}, Row{"nocta_camera_night_lines", 2},
          Row{"nocta_camera_night_lines_auto", 1}, Row{"nocta_camera_profile_match", 0}}) {
        SCOPED_TRACE(row.family);
        const auto v = value(QLatin1String(row.family) + cam);
        // An absent series has to end the test here, since the next line reads the value.
        ASSERT_TRUE(v) << scrape_.toStdString();
        EXPECT_NEAR(*v, row.expected, 1e-9);
    }
    // Each state has a series of its own, 1 for the one that holds and 0 for the other.
    EXPECT_EQ(value(R"(nocta_camera_titles{address="3",line="gate",state="on"})"), 1.0);
    EXPECT_EQ(value(R"(nocta_camera_titles{address="3",line="gate",state="auto"})"), 0.0);
    EXPECT_EQ(value(R"(nocta_camera_info{address="3",line="gate",name=""})"), 1.0);
    EXPECT_EQ(value(R"(nocta_camera_profile_mismatch{address="3",line="gate",setting="exposure"})"),
              1.0);
    EXPECT_EQ(value(R"(nocta_camera_profile_mismatch{address="3",line="gate",setting="gain"})"),
              1.0);

    // Times in seconds since the epoch, not milliseconds; a round of polls timed.
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    EXPECT_NEAR(*value("nocta_camera_last_reply_timestamp_seconds" + cam), now, 60);
    EXPECT_NEAR(*value("nocta_camera_last_poll_timestamp_seconds" + cam), now, 60);
    EXPECT_GT(*value(R"(nocta_line_poll_cycle_seconds{line="gate"})"), 0.0);

    // The JSON gives the profile's differences as values.
    const QJsonArray differences = cameraEntry(3).value("profileDifferences").toArray();
    // The entries are compared by position, exposure before gain, and their count must be right
    // before they are indexed.
    ASSERT_EQ(differences.size(), 2);
    EXPECT_EQ(differences[0].toObject(),
              (QJsonObject{{"setting", "exposure"}, {"wanted", 4}, {"found", 5}}));
    EXPECT_EQ(differences[1].toObject(),
              (QJsonObject{{"setting", "gain"}, {"wanted", "auto"}, {"found", 100}}));

    // Automatic: no value series, the _auto one 1.
    s.exposure = 0;
    // Zero is the automatic setting for exposure and gain alike.
    s.gain = 0;
    camera.setState(s);
    ASSERT_TRUE(waitUntil(
        [&] {
            scrape();
            return value("nocta_camera_exposure_auto" + cam) == 1.0;
        },
        20'000));
    // This asks that the series is absent: one that is there with the value 0 would still fail.
    EXPECT_FALSE(value("nocta_camera_exposure_seconds" + cam));
    EXPECT_FALSE(value("nocta_camera_gain_decibels" + cam));
    EXPECT_EQ(value("nocta_camera_gain_auto" + cam), 1.0);

    // Failures by their reason: camera 9 silent, then camera 3 sending a reply no camera sends.
    EXPECT_GE(
        value(R"(nocta_line_transaction_failures_total{kind="poll",line="gate",reason="silent"})")
            .value_or(0),
        1.0);
    camsim::FaultPlan marker;
    // Camera 3 still answers, but with a wrong marker, so its polls must count under `bad_reply`
    // and not under `silent`.
    marker.settingsMarker = 0xFE;
    camera.setFaults(marker);
    EXPECT_TRUE(waitUntil(
        [&] {
            scrape();
            return value(
                       R"(nocta_line_transaction_failures_total{kind="poll",line="gate",reason="bad_reply"})")
                       .value_or(0) >= 1;
        },
        20'000))
        << scrape_.toStdString();
    // Both counters come from the same scrape. The total must be higher because it also holds the
    // polls that camera 3 answered.
    const double silent =
        *value(R"(nocta_line_transaction_failures_total{kind="poll",line="gate",reason="silent"})");
    const double polls = *value(R"(nocta_line_transactions_total{kind="poll",line="gate"})");
    EXPECT_GT(polls, silent) << "the total counts every poll, answered or not";

    // Prometheus's own check of the exposition.
    QProcess promtool;
    promtool.start(QStringLiteral("promtool"),
                   {QStringLiteral("check"), QStringLiteral("metrics")});
    // promtool has to be installed and on the path, or the test fails here.
    ASSERT_TRUE(promtool.waitForStarted());
    promtool.write(scrape_);
    // promtool reads the metrics from its input up to the end; with the channel left open it would
    // go on waiting until the 30 s are over.
    promtool.closeWriteChannel();
    ASSERT_TRUE(promtool.waitForFinished(30'000));
    EXPECT_EQ(promtool.exitCode(), 0) << promtool.readAll().toStdString();
}

}  // namespace
}  // namespace nocta::test
