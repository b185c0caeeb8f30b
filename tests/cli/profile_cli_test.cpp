// nocta-cli profile and probe against the virtual camera: a camera's settings carried to
// another, a bus where one camera refuses a value, refused files, and a camera at a lost speed.
#include "cli_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace nocta::test {
namespace {

// Carries camera settings through profile files and checks three views of each run: the exit code,
// the text printed and the virtual camera's own state or record of bytes. Profiles are either
// saved from a camera by the command itself or planted with writeFile, which is how the tests get
// partial and malformed ones. The last test leaves files aside and looks for a camera whose speed
// the command was not told. Tests that index into the printed lines assert their number first,
// since a short output would otherwise be read past its end.
class ProfileCli : public Cli {
protected:
    void writeFile(const QString& name, const QByteArray& bytes) {
        QFile f(dir_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

// Ten fields are set here, from exposure to nightLines, and they are the ten settings that apply
// later reports as sent. The three named in leftOut are not among them.
TEST_F(ProfileCli, SavedFromOneCameraAndAppliedToAnotherReadsBackTheSame) {
    auto& a = startCamera();
    camsim::CameraState s = a.state();
    s.exposure = 9;
    s.gamma = camsim::Gamma::g1;
    s.sharpness = 3;
    s.gain = 140;
    s.contrast = false;
    s.blc = true;
    s.titles = camsim::Titles::off;
    s.nightFields = 0x05;
    s.nightPixels = 0x02;
    s.nightLines = 0x83;
    a.setState(s);
    const CliRun saved = run({"profile", "save", "a.json"});
    ASSERT_EQ(saved.exitCode, 0) << saved;
    EXPECT_TRUE(saved.out.contains("left out")) << saved;
    // Taken before the second camera starts, as this output is the reference that fromB is
    // compared with, byte for byte.
    const CliRun fromA = run({"readback", "--json"});

    QFile file(dir_.filePath("a.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(json.value("version").toInt(), 1);
    EXPECT_EQ(json.value("leftOut").toArray(),
              (QJsonArray{"blackLevel", "videoTest", "interlacing"}));
    EXPECT_FALSE(json.value("note").toString().isEmpty()) << "the file says why";
    EXPECT_EQ(json.value("settings").toObject().value("gain").toInt(), 140);

    // A second camera, fresh from power-up, on the same line.
    auto& b = startCamera();
    // If the new camera already had these settings, the matching readback below would prove
    // nothing about apply.
    ASSERT_NE(b.state(), s);
    const CliRun applied = run({"profile", "apply", "a.json"});
    ASSERT_EQ(applied.exitCode, 0) << applied;
    EXPECT_TRUE(
        applied.out.contains("camera at 9600 baud: 10 settings sent; read back as the "
                             "profile says"))
        << applied;
    EXPECT_TRUE(applied.out.contains("1 of 1 cameras took their settings")) << applied;
    const CliRun fromB = run({"readback", "--json"});
    EXPECT_EQ(fromB.out, fromA.out);
    // The profile has no value for blackLevel, so the second camera must still hold its power-up
    // value after apply.
    EXPECT_EQ(b.state().blackLevel, camsim::CameraState{}.blackLevel) << "left out, left alone";
}

// One profile goes to two addresses, and only the camera at 3 is set to refuse a value. The run
// has to carry on past the refusal, report each address on its own line and still end with a
// failing exit code.
TEST_F(ProfileCli, BusWithACameraThatRefusesAValueNamesItAndFails) {
    camsim::FaultPlan refusesExposure;
    refusesExposure.refusedCodes = {192};
    auto& camera = startCamera({.address = 3, .neighbours = {5}}, refusesExposure);
    // Five settings, as the output counts them: nightFields is one, though it holds both a value
    // and an auto flag.
    writeFile("p.json", R"({"format": "nocta-profile", "version": 1, "settings": {
        "exposure": 7, "gain": 120, "videoTest": true, "titles": "on",
        "nightFields": {"value": 8, "auto": true}}})");

    const CliRun r = run({"profile", "apply", "p.json", "--address", "3,5"});
    EXPECT_EQ(r.exitCode, 1) << r;
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // One line for each address, then the summary.
    ASSERT_EQ(lines.size(), 3) << r;
    EXPECT_EQ(lines[0], "address 3: 5 settings sent; did not take: exposure reads 0, not 7");
    EXPECT_EQ(lines[1], "address 5: 5 settings sent; read back as the profile says");
    EXPECT_EQ(lines[2],
              "1 of 2 cameras took their settings, 1 did not; videoTest sent, not read back (not "
              "in the camera's reply)");
    EXPECT_EQ(camera.state().gain, 120) << "the rest was taken";
    // The readback can't confirm videoTest, so the camera's own state is the evidence that it
    // arrived.
    EXPECT_TRUE(camera.state().videoTest);

    // An address that nobody answers counts as a camera that did not answer.
    const CliRun missing = run({"profile", "apply", "p.json", "--address", "5-6"});
    // Camera 5 answers and 6 does not, and the one silent address is enough to turn the exit code
    // into 7. The count for address 6 is of settings sent, not taken.
    EXPECT_EQ(missing.exitCode, 7) << missing;
    EXPECT_TRUE(missing.out.contains("address 6: 5 settings sent; no answer to the readback"))
        << missing;

    // A list is for apply only.
    EXPECT_EQ(run({"profile", "save", "x.json", "--address", "3,5"}).exitCode, 2);
    EXPECT_EQ(run({"readback", "--address", "3-4"}).exitCode, 2);
}

// The record of received bytes is not cleared between runs, so the single check at the end covers
// the four bad files and the missing one together.
TEST_F(ProfileCli, RefusedFileNamesTheKeyAndSendsNothing) {
    auto& camera = startCamera();
    struct Case {
        const char* name;
        QByteArray file;
        const char* says;
    };
    const Case cases[] = {
        {"unknown key", R"({"format": "nocta-profile", "version": 1, "settings": {"zoom": 2}})",
         R"(unknown key "settings.zoom")"},
        {"wrong type", R"({"format": "nocta-profile", "version": 1, "settings": {"blc": "on"}})",
         R"(key "settings.blc": "on" is of the wrong type; it takes true or false)"},
        {"out of range",
         R"({"format": "nocta-profile", "version": 1, "settings": {"sharpness": 9}})",
         R"(key "settings.sharpness": 9 is out of range; it takes 0..8)"},
        {"not JSON", "exposure: 5\n", "not a JSON profile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("bad.json", c.file);
        // Two addresses are given, so the file has to be refused before the first of them is sent
        // anything.
        const CliRun r = run({"profile", "apply", "bad.json", "--address", "1,2"});
        EXPECT_EQ(r.exitCode, 11) << r;
        EXPECT_TRUE(r.err.contains(c.says)) << r;
        EXPECT_TRUE(r.err.contains("nothing was sent")) << r;
    }
    EXPECT_EQ(run({"profile", "apply", "none.json"}).exitCode, 11);
    EXPECT_TRUE(camera.received().empty()) << "not a byte on the line";
}

// The camera starts at a speed other than the 9600 that probe tries first, so it is found only
// after the others have failed.
TEST_F(ProfileCli, ProbeSaysAtWhichSpeedTheCameraAnswers) {
    startCamera({.baud = 921600});
    const CliRun found = run({"probe"});
    ASSERT_EQ(found.exitCode, 0) << found;
    const QStringList lines = found.out.split('\n', Qt::SkipEmptyParts);
    // Six speeds with a line each, then the verdict. 921600 is the last one tried, hence lines[5].
    ASSERT_EQ(lines.size(), 7) << found;
    EXPECT_TRUE(lines[0].startsWith("9600 baud: no answer (")) << found;
    EXPECT_TRUE(lines[5].startsWith("921600 baud: the camera answers (")) << found;
    EXPECT_EQ(lines[6],
              "the camera answers at 921600 baud: give --speed 921600 to the other "
              "commands");
    // Probing must find the camera's speed without changing it.
    EXPECT_EQ(camera_->stats().speedChanges, 0);

    // Tried first at the speed given.
    const CliRun again = run({"probe", "--speed", "921600"});
    EXPECT_EQ(again.exitCode, 0) << again;
    EXPECT_TRUE(again.out.startsWith("921600 baud: the camera answers")) << again;

    camsim::FaultPlan silent;
    silent.silent = true;
    // The same camera goes silent while it runs, so all six speeds fail. The line for each speed
    // still goes to the normal output, and the verdict goes to the error output.
    camera_->setFaults(silent);
    const CliRun none = run({"probe"});
    EXPECT_EQ(none.exitCode, 7) << none;
    EXPECT_EQ(none.out.count("no answer"), 6) << none;
    EXPECT_TRUE(none.err.contains("answers at none of the speeds")) << none;
}

}  // namespace
}  // namespace nocta::test
