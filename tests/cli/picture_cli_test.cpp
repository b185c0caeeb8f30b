// nocta-cli check --picture and nocta-cli picture: each picture fault of the virtual camera named
// by its word and no other, on the line and in a frame file.
#include "capture/bmp_file.h"
#include "cli_fixture.h"
#include "support/camera_frames.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace nocta::test {
namespace {

using camsim::PictureFault;

// Every plan built by noisy() carries this noise, the healthy one included, so the cases that
// expect no problems have to pass in spite of it.
constexpr int kNoise = 4;
// One constant feeds both the virtual camera's config and the tool's --speed, so the two ends of
// the line cannot drift apart when it is changed.
constexpr int kBaud = 921600;

// Builds a fresh plan on each call, so a test that moves from one picture fault to the next
// carries nothing over from the plan before. Without an argument it describes the healthy camera.
camsim::FaultPlan noisy(PictureFault fault = PictureFault::none) {
    camsim::FaultPlan plan;
    plan.pace = true;
    plan.noise = kNoise;
    plan.picture = fault;
    return plan;
}

camsim::CameraConfig fastCamera() {
    camsim::CameraConfig config;
    config.baud = kBaud;
    return config;
}

// The arguments put before each command that goes over the line. Adding to it with + makes a new
// list, so the tests can share it.
const QStringList kLine{"--speed", QString::number(kBaud)};

// Pairs a fault with the word the tool must print for it. A null word also selects the expected
// outcome: exit status 0 and no problem, where a word means exit status 1.
struct FaultWord {
    PictureFault fault;
    const char* word;  // nullptr: no problem
};
// Keep frozen last: PictureJudgesFrameFiles goes on to judge the frame.bmp that the final turn
// leaves behind, and expects no problems in it.
const std::vector<FaultWord> kFaults{
    {PictureFault::none, nullptr},      {PictureFault::covered, "flat"},
    {PictureFault::dark, "dark"},       {PictureFault::bright, "bright"},
    {PictureFault::blurred, "blurred"}, {PictureFault::moved, "moved"},
    {PictureFault::frozen, "frozen"},
};

// The problem words a status line names: "cam0 picture: flat (...); dark (...)".
QStringList namedProblems(const QString& status) {
    QStringList words;
    for (const char* w : {"dark", "bright", "flat", "blurred", "moved", "frozen"}) {
        // The bracket after the word is part of the match, so a word that is merely listed, as in
        // "not judged: blurred, moved: the camera's...", does not count as a problem found. The
        // result follows the order of the loop, not that of the status line.
        if (status.contains(QStringLiteral(" %1 (").arg(QLatin1String(w))) ||
            status.contains(QStringLiteral("; %1 (").arg(QLatin1String(w)))) {
            words << QLatin1String(w);
        }
    }
    return words;
}

// The baseline is a whole frame of the healthy camera; each check then takes 72 rows, with the
// healthy camera's previous frame (for frozen: the frozen camera's own).
TEST_F(Cli, CheckPictureNamesEachFaultAndNoOther) {
    // The camera starts healthy because both reference files are taken from it before any fault is
    // set: base.bmp as the baseline and healthy.bmp as the previous frame.
    auto& camera = startCamera(fastCamera(), noisy());
    const CliRun first = run(kLine + QStringList{"check", "--picture", "--last-frame", "base.bmp"});
    ASSERT_EQ(first.exitCode, 0) << first;
    EXPECT_TRUE(first.out.startsWith("NOCTA OK - cam0 picture: no problems | 'cam0_mean'="))
        << first;
    EXPECT_EQ(QImage(dir_.filePath("base.bmp")).height(), kFrameHeight);
    ASSERT_EQ(run(kLine +
                  QStringList{"check", "--picture", "--rows", "72", "--last-frame", "healthy.bmp"})
                  .exitCode,
              0);
    EXPECT_EQ(QImage(dir_.filePath("healthy.bmp")).height(), 72) << "the rows taken are kept";

    // The --last-frame file is both read and written by a check: the new frame is compared with
    // the one there and then takes its place. The baseline has all 288 rows although 72 are
    // checked.
    const QStringList check =
        kLine + QStringList{"check",      "--picture", "--rows",       "72",
                            "--baseline", "base.bmp",  "--last-frame", "last.bmp"};
    for (const FaultWord& f : kFaults) {
        SCOPED_TRACE(camsim::pictureFaultWord(f.fault));
        // Each check has replaced last.bmp with its own frame, so the healthy one is put back for
        // every fault. QFile::copy does not overwrite, hence the removal; its result is ignored
        // because on the first turn there is no file yet.
        QFile::remove(dir_.filePath("last.bmp"));
        ASSERT_TRUE(QFile::copy(dir_.filePath("healthy.bmp"), dir_.filePath("last.bmp")));
        camera.setFaults(noisy(f.fault));
        if (f.fault == PictureFault::frozen) {
            // This check still compares with the healthy camera's frame, so it passes. It leaves
            // the frozen frame in last.bmp, and the check below then finds nothing changed.
            ASSERT_EQ(run(check).exitCode, 0) << "the first frame after the fault is new";
        }
        const CliRun r = run(check);
        EXPECT_EQ(r.out.count('\n'), 1) << r;
        // Both figures must be there even when no problem is named; they show that the baseline
        // and the previous frame were really compared.
        EXPECT_TRUE(r.out.contains("'cam0_similarity'=") && r.out.contains("'cam0_change'=")) << r;
        if (f.word == nullptr) {
            EXPECT_EQ(r.exitCode, 0) << r;
            EXPECT_TRUE(r.out.startsWith("NOCTA OK - cam0 picture, rows 1 to 72: no problems |"))
                << r;
        } else {
            EXPECT_EQ(r.exitCode, 1) << r;
            EXPECT_TRUE(
                r.out.startsWith(QStringLiteral("NOCTA WARNING - cam0 picture, rows 1 to 72: %1 (")
                                     .arg(QLatin1String(f.word))))
                << r;
            // The prefix above proves the first problem alone; this rules out a second one later
            // in the line.
            EXPECT_EQ(namedProblems(r.out), QStringList{QLatin1String(f.word)}) << r;
        }
    }
}

// The download of a partial frame ends with the block of its last row, and a block that came
// wrong there is asked for again, not lost.
TEST_F(Cli, CheckPictureTakesOnlyTheRowsAsked) {
    auto& camera = startCamera(fastCamera(), noisy());
    struct Case {
        const char* rows;
        std::optional<int> badBlock;
        int blocksSent;
    };
    // A block holds 4 rows: 72 rows take 72 / 4 = 18 blocks, and 5 rows take 2, since the fifth
    // row lies in the second block. With block 18 sent wrong once, its repeat makes 19.
    for (const Case& c :
         {Case{"72", std::nullopt, 18}, Case{"5", std::nullopt, 2}, Case{"72", 18, 19}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, bad block " << c.badBlock.value_or(0));
        camsim::FaultPlan plan = noisy();
        if (c.badBlock) {
            plan.badSum = camsim::BlockFault{*c.badBlock, false};
        }
        camera.setFaults(plan);
        // Cleared on each turn, so that the counts below belong to this run alone.
        camera.clearRecords();
        const CliRun r = run(kLine + QStringList{"check", "--picture", "--rows", c.rows});
        EXPECT_EQ(r.exitCode, 0) << r;
        EXPECT_EQ(camera.stats().blocksSent, c.blocksSent);
        // Either ending will do, but there must be exactly one: a repeated block must not start a
        // second frame.
        EXPECT_EQ(camera.stats().framesStopped + camera.stats().framesCompleted, 1);
    }
}

TEST_F(Cli, CheckPictureComparesOnlyAtTheBaselinesSettings) {
    auto& camera = startCamera(fastCamera(), noisy());
    ASSERT_EQ(
        run(kLine + QStringList{"check", "--picture", "--rows", "72", "--last-frame", "base.bmp"})
            .exitCode,
        0);
    QFile settings(dir_.filePath("base.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // The file claims exposure 3 while the camera stands at 0, so the baseline does not apply at
    // first. The gain agrees, and the expected message names the exposure alone.
    settings.write(
        R"({"format":"nocta-profile","version":1,"settings":{"exposure":3,"gain":"auto"}})");
    settings.close();
    camera.setFaults(noisy(PictureFault::moved));
    const QStringList check =
        kLine + QStringList{"check",    "--picture",           "--rows",   "72", "--baseline",
                            "base.bmp", "--baseline-settings", "base.json"};
    // The picture has moved, yet the status is 0: blurred and moved are judged against the
    // baseline, so they are reported as not judged.
    const CliRun other = run(check);
    EXPECT_EQ(other.exitCode, 0) << other;
    EXPECT_TRUE(other.out.startsWith(
        "NOCTA OK - cam0 picture, rows 1 to 72: no problems; not judged: blurred, moved: the "
        "camera's settings are not the baseline's: exposure 0 (baseline 3) |"))
        << other;
    EXPECT_FALSE(other.out.contains("'cam0_similarity'=")) << "no figure of a baseline that does "
                                                              "not apply";

    // The state is read, changed in one field and set back, so the exposure is all that differs
    // between the two runs. The same arguments must now report the move.
    camsim::CameraState state = camera.state();
    state.exposure = 3;
    camera.setState(state);
    const CliRun same = run(check);
    EXPECT_EQ(same.exitCode, 1) << same;
    EXPECT_TRUE(same.out.startsWith("NOCTA WARNING - cam0 picture, rows 1 to 72: moved (")) << same;
}

TEST_F(Cli, CheckPictureAnswersAsAMonitoringPluginWhenItCannot) {
    auto& camera = startCamera(fastCamera(), noisy(PictureFault::covered));
    QFile cut(dir_.filePath("cut.bmp"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    QByteArray bytes = encodeGreyBmp(makeGreyFrame());
    // Half of the bytes include the header at the front, so fewer than half of the rows are whole:
    // 143 of 288, not 144.
    cut.write(bytes.left(bytes.size() / 2));
    cut.close();
    struct Case {
        const char* what;
        QStringList args;
        int exit;
        const char* line;
    };
    // The camera is covered throughout, so a status of 3 shows that the arguments were refused
    // before any verdict on the picture. The last case does reach a verdict: --critical raises
    // flat from status 1 to 2.
    const std::vector<Case> cases{
        {"too few rows", {"--rows", "3"}, 3, "NOCTA UNKNOWN - --rows needs a number of rows, 4"},
        {"no such problem",
         {"--critical", "flat,foggy"},
         3,
         "NOCTA UNKNOWN - --critical takes problem words"},
        {"threshold out of range",
         {"--dark-mean", "300"},
         3,
         "NOCTA UNKNOWN - --dark-mean: \"300\" is not a number from 0 to 255"},
        {"no baseline file",
         {"--baseline", "missing.bmp"},
         3,
         "NOCTA UNKNOWN - cannot use the baseline missing.bmp"},
        {"a baseline cut short",
         {"--baseline", "cut.bmp"},
         3,
         "NOCTA UNKNOWN - cannot use the baseline cut.bmp: the file is cut short (143 of 288 "
         "rows)"},
        {"settings without a baseline",
         {"--baseline-settings", "x.json"},
         3,
         "NOCTA UNKNOWN - --baseline-settings belongs to a --baseline"},
        {"several cameras",
         {"--address", "3,5"},
         3,
         "NOCTA UNKNOWN - check --picture takes one camera, not 2"},
        {"a critical problem",
         {"--rows", "72", "--critical", "dark,flat"},
         2,
         "NOCTA CRITICAL - cam0 picture, rows 1 to 72: flat ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun r = run(kLine + QStringList{"check", "--picture"} + c.args);
        EXPECT_EQ(r.exitCode, c.exit) << r;
        EXPECT_TRUE(r.out.startsWith(QString::fromUtf8(c.line))) << r;
        EXPECT_EQ(r.out.count('\n'), 1) << r;
    }
    // A camera that does not answer is critical without --critical, unlike a picture problem,
    // which is a warning by default.
    camsim::FaultPlan silent = noisy();
    silent.silent = true;
    camera.setFaults(silent);
    const CliRun r = run(kLine + QStringList{"check", "--picture"});
    EXPECT_EQ(r.exitCode, 2) << r;
    EXPECT_TRUE(r.out.startsWith("NOCTA CRITICAL - cam0 silent")) << r;
}

// The same judgement of frame files, with no line: each fault's frame against the healthy
// camera's baseline and previous frame.
TEST_F(Cli, PictureJudgesFrameFiles) {
    camsim::VirtualCamera camera;
    camera.setFaults(noisy());
    const auto save = [this](const camsim::Picture& picture, const QString& name) {
        QString error;
        EXPECT_TRUE(saveGreyBmp(greyFrame(picture), dir_.filePath(name), error))
            << error.toStdString();
    };
    // No line: the program with no device at all.
    const auto judge = [this](const QStringList& args) {
        // Runs in the test's directory, so the bare file names in the arguments find the frames
        // saved there.
        QProcess process;
        process.setWorkingDirectory(dir_.path());
        process.start(QStringLiteral(NOCTA_CLI_EXE), args);
        EXPECT_TRUE(process.waitForStarted());
        return finish(process);
    };
    // Two separate downloads: the baseline and the previous frame are different frames of the same
    // healthy camera.
    save(downloadFrame(camera), "base.bmp");
    save(downloadFrame(camera), "previous.bmp");
    for (const FaultWord& f : kFaults) {
        SCOPED_TRACE(camsim::pictureFaultWord(f.fault));
        camera.setFaults(noisy(f.fault));
        save(downloadFrame(camera), "frame.bmp");
        // The frozen camera's previous frame is its own.
        const QString previous = f.fault == PictureFault::frozen ? "frame.bmp" : "previous.bmp";
        const CliRun r = judge(
            {"picture", "frame.bmp", "--baseline", "base.bmp", "--previous", previous, "--json"});
        EXPECT_EQ(r.exitCode, f.word == nullptr ? 0 : 1) << r;
        const QJsonObject report = QJsonDocument::fromJson(r.out.toUtf8()).object();
        EXPECT_EQ(report["file"].toString(), "frame.bmp");
        EXPECT_EQ(report["problems"].toArray(),
                  f.word == nullptr ? QJsonArray{} : QJsonArray{QLatin1String(f.word)})
            << r;
        EXPECT_TRUE(report["similarity"].isDouble() && report["change"].isDouble()) << r;
    }

    // This is the frozen camera's frame, left by the loop's last turn. Without --previous there is
    // nothing to compare it with, so it has no problems.
    const CliRun text = judge({"picture", "frame.bmp", "--rows", "72"});
    EXPECT_EQ(text.exitCode, 0) << text;
    EXPECT_TRUE(text.out.startsWith("frame.bmp: 752 x 72, no problems\n  mean ")) << text;

    QFile settings(dir_.filePath("bad.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("{");
    settings.close();
    // Bad arguments and a missing frame give 2, while a settings file that is not valid JSON gives
    // 11. In each case the message goes to stderr and stdout stays empty.
    for (const auto& [args, exit] :
         {std::pair{QStringList{"picture"}, 2}, std::pair{QStringList{"picture", "nothing.bmp"}, 2},
          std::pair{QStringList{"picture", "frame.bmp", "--settings", "bad.json"}, 11},
          std::pair{QStringList{"picture", "frame.bmp", "--flat-contrast", "x"}, 2}}) {
        const CliRun r = judge(args);
        EXPECT_EQ(r.exitCode, exit) << r;
        EXPECT_TRUE(r.out.isEmpty() && !r.err.isEmpty()) << r;
    }
}

}  // namespace
}  // namespace nocta::test
