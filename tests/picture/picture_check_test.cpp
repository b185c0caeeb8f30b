// The picture's judgement on frames of the virtual camera: each picture fault raises its
// problem and no other, sensor noise raises none, a comparison waits for the baseline's settings.
#include "picture/picture_check.h"
#include "picture/picture_json.h"
#include "support/camera_frames.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace nocta {

// GoogleTest finds this printer through the namespace of its argument, so it stands in nocta
// itself and not in the unnamed namespace below, where that lookup would miss it. Without it a
// failed comparison would not show the problems by their words.
void PrintTo(Problem p, std::ostream* os) {
    *os << problemWord(p).data();
}

// The detail goes in quotes so that an empty one, or one with a stray space, can be told apart in
// a failure message.
void PrintTo(const NotJudged& n, std::ostream* os) {
    *os << problemWord(n.problem).data() << " not judged: " << notJudgedWord(n.reason).data()
        << " \"" << n.detail.toStdString() << '"';
}

namespace {

using camsim::FaultPlan;
using camsim::PictureFault;
using camsim::VirtualCamera;
using test::downloadFrame;
using test::greyFrame;

// A camera that has sensor noise, as every live one has.
constexpr int kNoise = 4;

// Builds a whole new plan each time, with every fault but the picture's and the noise left at its
// default. A test that changes the fault therefore goes through here again, or the noise it relies
// on would be gone from the new plan.
FaultPlan noisy(PictureFault fault = PictureFault::none, int noise = kNoise) {
    FaultPlan plan;
    plan.picture = fault;
    plan.noise = noise;
    return plan;
}

// Downloads afresh at each call, so two calls on a noisy camera give two different pictures of the
// same view. The order of calls matters: a frame shows the faults set before it was taken.
QImage grab(VirtualCamera& camera) {
    return greyFrame(downloadFrame(camera));
}

// The problems are compared as a whole list, so their order counts as well as their presence, and
// an empty list means that no problem may be raised.
struct FaultCase {
    PictureFault fault;
    std::vector<Problem> problems;
};

// Holds no state of its own: each parameter builds its camera inside the test body, so no fault
// carries over from one case to the next.
class EachFault : public ::testing::TestWithParam<FaultCase> {};

// The baseline and the previous check are the healthy camera's; then the fault strikes. The same
// over the first 72 rows only, as a partial check takes them.
TEST_P(EachFault, RaisesItsProblemAndNoOther) {
    VirtualCamera camera;
    // Noise comes first, since without it two healthy frames would be equal to the byte and the
    // previous frame would make every healthy check look frozen.
    camera.setFaults(noisy());
    const QImage baseline = grab(camera);
    const QImage previous = grab(camera);
    camera.setFaults(noisy(GetParam().fault));
    // Only this fault shows in a pair of frames, not in a single one. The frame and its previous
    // one must both come from after the fault struck; the healthy previous frame from before it
    // has other noise and would hide it.
    if (GetParam().fault == PictureFault::frozen) {
        grab(camera);  // the picture the frozen camera keeps sending
    }
    const QImage frame = grab(camera);
    // The frozen camera's previous frame is downloaded after the judged one, which makes no
    // difference as both are the same picture. The other faults keep the healthy previous frame.
    const QImage frozenPrevious =
        GetParam().fault == PictureFault::frozen ? grab(camera) : previous;
    // Zero rows stands for the whole frame, as the height expected at the end of the loop shows;
    // 72 limits the judgement to the top of the same frame.
    for (const int rows : {0, 72}) {
        SCOPED_TRACE(rows);
        PictureCheck check;
        // No settings are given for the frame or the baseline, so nothing holds the comparison
        // back and the picture alone decides.
        check.frame = {frame, rows, std::nullopt};
        check.baseline = PictureFrame{baseline, 0, std::nullopt};
        check.previous = PictureFrame{frozenPrevious, 0, std::nullopt};
        const PictureReport report = judgePicture(check);
        // In the message, -9 marks a figure that was not computed. A similarity lies between -1
        // and 1, and a change is not negative, so it cannot be taken for a real one.
        EXPECT_EQ(report.problems, GetParam().problems)
            << "mean " << report.measures.mean << " contrast " << report.measures.contrast
            << " focus " << report.measures.focus << " similarity "
            << report.similarity.value_or(-9) << " focus ratio " << report.focusRatio.value_or(-9)
            << " change " << report.change.value_or(-9);
        // The measures must cover just the rows asked for: otherwise a partial check could pass on
        // figures taken from the full picture.
        EXPECT_EQ(report.measures.area.height(), rows == 0 ? kFrameHeight : rows);
    }
}

INSTANTIATE_TEST_SUITE_P(Picture, EachFault,
                         ::testing::Values(FaultCase{PictureFault::none, {}},
                                           FaultCase{PictureFault::covered, {Problem::flat}},
                                           FaultCase{PictureFault::dark, {Problem::dark}},
                                           FaultCase{PictureFault::bright, {Problem::bright}},
                                           FaultCase{PictureFault::blurred, {Problem::blurred}},
                                           FaultCase{PictureFault::moved, {Problem::moved}},
                                           FaultCase{PictureFault::frozen, {Problem::frozen}}),
                         [](const auto& c) {
                             // The fault's word becomes part of the test's name. GoogleTest takes
                             // only letters, digits and underscores there and wants each name
                             // once, so a new fault needs a word that keeps to this.
                             return std::string(camsim::pictureFaultWord(c.param.fault));
                         });

// A healthy camera, checked again and again against the baseline of its first frame, raises
// nothing however its noise falls, at every level of noise from none worth the name to a poor
// sensor's, and at the exposures and the night accumulation of day and night.
TEST(PictureCheck, NoiseRaisesNothingOverManyChecks) {
    struct Camera {
        int noise;
        std::uint8_t exposure;
        std::uint8_t nightFields;
    };
    // One row varies one condition or a pair of them: noise from 1 to 6, exposure positions 0, 8
    // and 15, and one step of night accumulation with a noise of 2.
    for (const Camera c :
         {Camera{1, 0, 0}, Camera{4, 0, 0}, Camera{4, 15, 0}, Camera{6, 8, 0}, Camera{2, 0, 1}}) {
        // The braces turn the eight-bit values into int; streamed as they are, they would print as
        // characters.
        SCOPED_TRACE(testing::Message() << "noise " << c.noise << " exposure " << int{c.exposure}
                                        << " fields " << int{c.nightFields});
        VirtualCamera camera;
        camsim::CameraState state;
        state.exposure = c.exposure;
        state.nightFields = c.nightFields;
        camera.setState(state);
        camera.setFaults(noisy(PictureFault::none, c.noise));
        const QImage baseline = grab(camera);
        // On the first round the baseline serves as the previous frame too. After that the two
        // part: the baseline stays the first frame while the previous one moves along, so the last
        // round compares the thirteenth frame with the first and the twelfth.
        QImage previous = baseline;
        for (int n = 0; n < 12; ++n) {
            const QImage frame = grab(camera);
            PictureCheck check;
            check.frame = {frame, 0, std::nullopt};
            check.baseline = PictureFrame{baseline, 0, std::nullopt};
            check.previous = PictureFrame{previous, 0, std::nullopt};
            const PictureReport report = judgePicture(check);
            // A fatal assertion, so the first false alarm ends the whole test, and the message
            // names the check and camera it came from.
            ASSERT_TRUE(report.problems.empty())
                << "check " << n << ": " << report.problemWords().toStdString() << " (mean "
                << report.measures.mean << ")";
            // An empty problem list would also result if nothing had been compared. This makes
            // sure that every judgement was really made.
            ASSERT_TRUE(report.notJudged.empty());
            // Moves on only after the judgement; set any earlier, the frame would be compared with
            // itself and found frozen.
            previous = frame;
        }
    }
}

// Without noise the virtual camera's frames are byte-exact: that is what frozen sees.
TEST(PictureCheck, ACameraWithoutNoiseLooksFrozen) {
    VirtualCamera camera;
    const QImage first = grab(camera);
    // Without a baseline, blur and movement cannot be raised, which leaves frozen as the one
    // comparison that can speak.
    PictureCheck check;
    check.frame = {grab(camera), 0, std::nullopt};
    check.previous = PictureFrame{first, 0, std::nullopt};
    const PictureReport report = judgePicture(check);
    EXPECT_EQ(report.problems, std::vector{Problem::frozen});
    // The figure is optional, so this also fails when no change was computed. Zero is compared
    // exactly: identical frames leave no rounding behind.
    EXPECT_EQ(report.change, 0.0);
}

// Position 9 of the gain is the automatic one, shown as "auto" in the details expected below.
// Settings not assigned here are the same in each profile built, so they cannot add a difference
// to a comparison.
SettingsProfile settings(int exposure, int gain = 9) {
    SettingsProfile p;
    p.exposure = exposure;
    p.gain = gain;
    p.nightFields = NightStage{false, 0};
    return p;
}

// A view that moved shows only at the baseline's settings; at others, or when the frame's
// settings are not known, the comparison waits and says why.
TEST(PictureCheck, ComparisonNeedsTheBaselinesSettings) {
    VirtualCamera camera;
    camera.setFaults(noisy());
    const QImage baseline = grab(camera);
    camera.setFaults(noisy(PictureFault::moved));
    // Every case judges this one moved frame against one healthy baseline, so whatever differs
    // between their outcomes comes from the settings alone.
    const QImage moved = grab(camera);

    struct Case {
        const char* what;
        std::optional<SettingsProfile> baseline;
        std::optional<SettingsProfile> frame;
        std::optional<NotJudgedReason> reason;  // none: judged, and moved
        const char* detail;
    };
    // The rule is not symmetric. A baseline without recorded settings is compared with any frame,
    // but a baseline that has them needs a frame whose settings are known and equal. In the detail
    // the differing settings are joined by commas, exposure before gain, and a value written as a
    // word stands in quotes: gain 40 against position 9 reads gain 40 (baseline "auto").
    const std::vector<Case> cases{
        {"same settings", settings(0), settings(0), std::nullopt, ""},
        {"no settings recorded", std::nullopt, settings(3), std::nullopt, ""},
        {"no settings at all", std::nullopt, std::nullopt, std::nullopt, ""},
        {"other exposure", settings(0), settings(5), NotJudgedReason::otherSettings,
         "exposure 5 (baseline 0)"},
        {"other gain and exposure", settings(0, 9), settings(2, 40), NotJudgedReason::otherSettings,
         "exposure 2 (baseline 0), gain 40 (baseline \"auto\")"},
        {"frame's settings unknown", settings(0), std::nullopt, NotJudgedReason::unknownSettings,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureCheck check;
        check.frame = {moved, 0, c.frame};
        check.baseline = PictureFrame{baseline, 0, c.baseline};
        const PictureReport report = judgePicture(check);
        if (!c.reason) {
            EXPECT_EQ(report.problems, std::vector{Problem::moved});
            EXPECT_TRUE(report.similarity.has_value());
            continue;
        }
        // The view did move, yet nothing may be raised: at other settings a difference in the
        // picture is no proof of movement.
        EXPECT_TRUE(report.problems.empty()) << report.problemWords().toStdString();
        EXPECT_FALSE(report.similarity.has_value())
            << "no figure from a baseline that does not apply";
        // Fatal, because the lines after it index the list and must not read past its end.
        ASSERT_EQ(report.notJudged.size(), 3u);  // blurred, moved and, with no previous, frozen
        EXPECT_EQ(report.notJudged[0], (NotJudged{Problem::blurred, *c.reason, c.detail}));
        EXPECT_EQ(report.notJudged[1], (NotJudged{Problem::moved, *c.reason, c.detail}));
        // The sentence for people must carry the same detail as the structured entry, so that it
        // tells which settings kept the comparison back.
        EXPECT_EQ(notJudgedText(report.notJudged[1]).contains(QString::fromUtf8(c.detail)), true);
    }
}

// What a comparison cannot tell is said, not guessed.
TEST(PictureCheck, SaysWhatItCouldNotJudge) {
    VirtualCamera camera;
    camera.setFaults(noisy());
    const QImage healthy = grab(camera);
    camera.setFaults(noisy(PictureFault::covered));
    const QImage covered = grab(camera);
    camera.setFaults(noisy(PictureFault::dark));
    const QImage dark = grab(camera);
    // Cut from the healthy frame at its full height, so the width alone makes it unfit for
    // comparison.
    const QImage narrow = healthy.copy(0, 0, 640, kFrameHeight);

    struct Case {
        const char* what;
        QImage frame;
        std::optional<QImage> baseline;
        std::optional<QImage> previous;
        std::vector<Problem> problems;
        std::vector<std::pair<Problem, NotJudgedReason>> notJudged;
    };
    using R = NotJudgedReason;
    // The rows also fix which reason wins and in which order entries come. A covered frame still
    // has frozen judged, since it has a previous frame with other noise, so only two entries
    // remain. A dark frame gives up four judgements, even though its previous frame is itself.
    const std::vector<Case> cases{
        {"nothing to compare with",
         healthy,
         std::nullopt,
         std::nullopt,
         {},
         {{Problem::blurred, R::noBaseline},
          {Problem::moved, R::noBaseline},
          {Problem::frozen, R::noPrevious}}},
        {"a flat frame is not compared",
         covered,
         healthy,
         healthy,
         {Problem::flat},
         {{Problem::blurred, R::flat}, {Problem::moved, R::flat}}},
        {"a dark frame is neither flat nor frozen: its pixels sit at black",
         dark,
         healthy,
         dark,
         {Problem::dark},
         {{Problem::flat, R::dark},
          {Problem::blurred, R::dark},
          {Problem::moved, R::dark},
          {Problem::frozen, R::dark}}},
        {"a baseline that shows nothing",
         healthy,
         covered,
         std::nullopt,
         {},
         {{Problem::blurred, R::baselineUnusable},
          {Problem::moved, R::baselineUnusable},
          {Problem::frozen, R::noPrevious}}},
        {"frames of another width",
         healthy,
         narrow,
         narrow,
         {},
         {{Problem::blurred, R::otherSize},
          {Problem::moved, R::otherSize},
          {Problem::frozen, R::otherSize}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureCheck check;
        check.frame = {c.frame, 0, std::nullopt};
        if (c.baseline) {
            check.baseline = PictureFrame{*c.baseline, 0, std::nullopt};
        }
        if (c.previous) {
            check.previous = PictureFrame{*c.previous, 0, std::nullopt};
        }
        const PictureReport report = judgePicture(check);
        EXPECT_EQ(report.problems, c.problems);
        // Only the problem and the reason are kept, in the report's order; the detail has its own
        // test above.
        std::vector<std::pair<Problem, NotJudgedReason>> got;
        for (const NotJudged& n : report.notJudged) {
            got.emplace_back(n.problem, n.reason);
        }
        EXPECT_EQ(got, c.notJudged);
    }
}

// A partial check compares the rows both frames hold: a full frame with a baseline of 72 rows,
// and 72 rows with a full baseline.
TEST(PictureCheck, PartialFramesCompareTheRowsBothHold) {
    VirtualCamera camera;
    camera.setFaults(noisy());
    const QImage full = grab(camera);
    const QImage top = grab(camera).copy(0, 0, kFrameWidth, 72);
    camera.setFaults(noisy(PictureFault::moved));
    const QImage moved = grab(camera);
    // Each tuple holds the frame, the rows asked for, the baseline and the problems wanted. Both
    // ways of ending up with 72 common rows are run on a healthy and on a moved view, so the limit
    // must neither invent a movement nor hide one.
    for (const auto& [frame, rows, baseline, problems] :
         {std::tuple{full, 0, top, std::vector<Problem>{}},
          std::tuple{full, 72, full, std::vector<Problem>{}},
          std::tuple{moved, 0, top, std::vector{Problem::moved}},
          std::tuple{moved, 72, full, std::vector{Problem::moved}}}) {
        PictureCheck check;
        check.frame = {frame, rows, std::nullopt};
        check.baseline = PictureFrame{baseline, 0, std::nullopt};
        const PictureReport report = judgePicture(check);
        EXPECT_EQ(report.problems, problems) << "rows " << rows << " of " << frame.height();
        // A healthy row would pass with an empty list even if the comparison had been skipped; the
        // similarity proves that it took place.
        EXPECT_TRUE(report.similarity.has_value());
    }
}

TEST(PictureReportJson, NamesTheSettingsThatDiffer) {
    VirtualCamera camera;
    camera.setFaults(noisy());
    const QImage frame = grab(camera);
    PictureCheck check;
    // The same image serves as frame and baseline, so only the exposure, 5 against 3, can cause an
    // entry. Gain and night fields are equal and must not appear.
    check.frame = {frame, 0, settings(5)};
    check.baseline = PictureFrame{frame, 0, settings(3)};
    const QJsonObject json = pictureReportJson(judgePicture(check));
    // Both values are written as text, "3" and "5", although the exposure is a number in the
    // settings object.
    EXPECT_EQ(
        json["settingDifferences"].toArray(),
        (QJsonArray{QJsonObject{{"setting", "exposure"}, {"baseline", "3"}, {"frame", "5"}}}));
    EXPECT_EQ(json["notJudged"].toArray()[0].toObject()["reason"].toString(), "other-settings");
}

TEST(PictureReportJson, CarriesFiguresWordsAndReasons) {
    VirtualCamera camera;
    camera.setFaults(noisy());
    const QImage baseline = grab(camera);
    camera.setFaults(noisy(PictureFault::covered));
    PictureCheck check;
    check.frame = {grab(camera), 72, settings(0)};
    check.baseline = PictureFrame{baseline, 0, settings(0)};
    const QJsonObject json = pictureReportJson(judgePicture(check));
    EXPECT_EQ(json["width"].toInt(), kFrameWidth);
    EXPECT_EQ(json["rows"].toInt(), 72);
    EXPECT_EQ(json["problems"].toArray(), QJsonArray{"flat"});
    // A covered picture is even, so the only spread left is the sensor's noise: a noise of 4 gives
    // a contrast of about 4.
    EXPECT_NEAR(json["contrast"].toDouble(), kNoise, 0.5);
    // The similarity is given as a figure even though the flat frame kept movement from being
    // judged; a figure in the report is no verdict.
    EXPECT_TRUE(json["similarity"].isDouble());
    EXPECT_TRUE(json["change"].isNull()) << "no previous frame";
    const QJsonArray notJudged = json["notJudged"].toArray();
    // Blurred and moved wait because the frame is flat, and frozen because there is no previous
    // frame. The size is checked first because the next lines read the second entry.
    ASSERT_EQ(notJudged.size(), 3);
    EXPECT_EQ(notJudged[1].toObject()["problem"].toString(), "moved");
    EXPECT_EQ(notJudged[1].toObject()["reason"].toString(), "flat");
    EXPECT_EQ(json["settings"].toObject()["exposure"].toInt(), 0);
    EXPECT_EQ(json["baselineSettings"].toObject()["gain"].toString(), "auto");
    // Four decimals at most.
    const double mean = json["mean"].toDouble();
    // Rounding the mean to four decimals again must change nothing.
    EXPECT_DOUBLE_EQ(mean, std::round(mean * 1e4) / 1e4);
}

}  // namespace
}  // namespace nocta
