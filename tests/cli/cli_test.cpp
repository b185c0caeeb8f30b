// nocta-cli run as a program against the virtual camera on a pseudo-terminal: what it prints,
// the files it writes and its exit status.
#include "camsim/camera_host.h"
#include "camsim/test_chart.h"
#include "cli_fixture.h"
#include "link/pseudo_terminal.h"
#include "support/frame_rows.h"
#include "support/ser2net_server.h"
#include "support/wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSerialPort>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace nocta::test {
namespace {

// The camera's state behind the reply FF 05 08 02 00 01 8A 83 00.
camsim::CameraState exampleState(camsim::CameraState s) {
    // The state comes in by value and only the settings named here are overwritten, so whatever
    // else it holds, such as the speed, stays as the camera had it.
    s.exposure = 5;
    s.gamma = camsim::Gamma::g07;
    s.sharpness = 2;
    // Gain 0 means automatic: the text output shows it as 9 with the word auto, the JSON as the
    // string "auto".
    s.gain = 0;
    s.contrast = true;
    s.blc = false;
    s.titles = camsim::Titles::automatic;
    // The top bit of a night byte marks automatic mode: 0x83 is printed as 3 with auto, while 0x00
    // is printed as 0 and OFF.
    s.nightFields = 0x8A;
    s.nightPixels = 0x83;
    s.nightLines = 0x00;
    return s;
}

// One known state is read twice, as text without an address and as JSON with one. The camera's own
// record then shows which of the two requests carried the address prefix, something the output
// alone could not tell.
TEST_F(Cli, ReadbackPrintsTheSettingsAsTextAndAsJson) {
    auto& camera = startCamera({.address = 5});
    camera.setState(exampleState(camera.state()));

    const CliRun text = run({"readback"});
    ASSERT_EQ(text.exitCode, 0) << text;
    // Compared as a whole, so a changed label, column width or order of lines fails here, as it
    // would upset a script that reads the text.
    EXPECT_EQ(text.out,
              "exposure      5     500 us\n"
              "gain          9     auto\n"
              "gamma         0.7\n"
              "sharpness     2     +25%\n"
              "contrast      on\n"
              "BLC           off\n"
              "titles        Auto\n"
              "night fields  8     x 256   auto\n"
              "night pixels  3     x 4     auto\n"
              "night lines   0     OFF\n");

    const CliRun json = run({"readback", "--json", "--address", "5"});
    ASSERT_EQ(json.exitCode, 0) << json;
    EXPECT_EQ(json.out.count('\n'), 1) << "one object on one line";
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(o.value("address").toInt(), 5);
    EXPECT_EQ(o.value("exposure").toInt(), 5);
    EXPECT_EQ(o.value("gain").toString(), "auto") << "as a profile writes automatic gain";
    EXPECT_DOUBLE_EQ(o.value("gamma").toDouble(), 0.7);
    EXPECT_EQ(o.value("sharpness").toInt(), 2);
    EXPECT_EQ(o.value("titles").toString(), "auto");
    EXPECT_TRUE(o.value("contrast").toBool());
    EXPECT_FALSE(o.value("blc").toBool());
    EXPECT_EQ(o.value("nightFields").toObject().value("value").toInt(), 8);
    // Each night setting is an object of its own because it carries two things, the value and
    // whether it is automatic.
    EXPECT_TRUE(o.value("nightFields").toObject().value("auto").toBool());
    EXPECT_EQ(o.value("nightPixels").toObject().value("value").toInt(), 3);
    EXPECT_FALSE(o.value("nightLines").toObject().value("auto").toBool());
    const auto accepted = camera.accepted();
    // Two runs must leave exactly two accepted commands, so one readback is one command. The size
    // is asserted first because the lines below index into the list.
    ASSERT_EQ(accepted.size(), 2u);
    EXPECT_FALSE(accepted[0].prefixed);
    EXPECT_TRUE(accepted[1].prefixed) << "--address asks in addressed mode";
}

// The text scripts read is English throughout: every label, the decimal point included.
TEST_F(Cli, ReadbackTextIsEnglishWhateverTheCameraHolds) {
    auto& camera = startCamera();
    struct Case {
        int exposure;
        int gain;
        camsim::Gamma gamma;
        camsim::Titles titles;
        const char* lines;  // what the text holds of them
    };
    // Each text spans neighbouring output lines, so it checks their order too. The gains fit a
    // step of 0.09375 dB: 100 gives 9.375, printed as +9.4dB, and 255 gives 23.906, printed as
    // +23.9dB. Gain 0 is the exception, shown as 9 and auto.
    const Case cases[] = {
        {0, 0, camsim::Gamma::g045, camsim::Titles::on,
         "exposure      0     auto\ngain          9     auto\ngamma         0.45\n"},
        {15, 100, camsim::Gamma::g1, camsim::Titles::off,
         "exposure      15    0.5 us\ngain          100   +9.4dB\ngamma         1\n"},
        {2, 255, camsim::Gamma::g07, camsim::Titles::automatic,
         "exposure      2     10 ms\ngain          255   +23.9dB\ngamma         0.7\n"},
        {1, 10, camsim::Gamma::g045, camsim::Titles::automatic,
         "exposure      1     OFF\ngain          10    +0.9dB\n"},
    };
    // Matches a Cyrillic letter, or a comma between two digits such as 0,45, which is how a
    // Russian locale writes a decimal.
    const QRegularExpression russian(QStringLiteral("\\p{Cyrillic}|\\d,\\d"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // The state carries over from the row before, so each row sets the four fields it varies.
        camsim::CameraState state = camera.state();
        state.exposure = static_cast<std::uint8_t>(c.exposure);
        state.gain = static_cast<std::uint8_t>(c.gain);
        state.gamma = c.gamma;
        state.titles = c.titles;
        camera.setState(state);
        const CliRun r = run({"readback"});
        ASSERT_EQ(r.exitCode, 0) << r;
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.lines))) << r;
        // Searches the whole output, which also covers the titles label that the expected lines
        // leave out.
        EXPECT_FALSE(r.out.contains(russian)) << r;
    }
}

// Each command is checked from both ends: the label the program prints, and the code and parameter
// the camera took in.
TEST_F(Cli, SendFramesNamedCommandsAsTheSendCycleDoes) {
    struct Case {
        QStringList args;
        std::uint8_t code;
        std::uint8_t param;
        const char* label;
    };
    // A label shows code, parameter and their sum in hexadecimal: 192 and 5 give $C0+$05+$C5. The
    // sum is printed in full even past one byte, as $90+$88 gives $118. The word auto sets the top
    // bit, so 8 becomes 0x88. The first two rows are the same command, by number and by name.
    const Case cases[] = {
        {{"send", "192", "5"}, 192, 5, "Port $C0+$05+$C5"},
        {{"exposure", "5"}, 192, 5, "Port $C0+$05+$C5"},
        {{"send", "gain", "auto"}, 178, 0, "Port $B2+$00+$B2"},
        {{"gamma", "0.7"}, 138, 1, "Port $8A+$01+$8B"},
        {{"titles", "on"}, 212, 0, "Port $D4+$00+$D4"},
        {{"night-fields", "10"}, 144, 10, "Port $90+$0A+$9A"},
        {{"night-fields", "8", "auto"}, 144, 0x88, "Port $90+$88+$118"},
        {{"freeze"}, 232, 1, "Port $E8+$01+$E9"},
    };
    auto& camera = startCamera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // Without this the count of one accepted command below would include those of earlier
        // rows.
        camera.clearRecords();
        const CliRun r = run(c.args);
        ASSERT_EQ(r.exitCode, 0) << r;
        EXPECT_EQ(r.out.trimmed(), c.label);
        // The program can exit before the simulated camera has worked through the bytes, so the
        // record is waited for, not read at once.
        ASSERT_TRUE(waitUntil([&] { return camera.accepted().size() == 1; }));
        EXPECT_EQ(camera.accepted()[0].code, c.code);
        EXPECT_EQ(camera.accepted()[0].param, c.param);
    }
    // In addressed mode the prefix goes first.
    camera.clearRecords();
    // Address 0 is a real address: giving it must switch on addressed mode just as any other
    // number does, not count as no address.
    ASSERT_EQ(run({"--address", "0", "exposure", "3"}).exitCode, 0);
    ASSERT_TRUE(waitUntil([&] { return camera.accepted().size() == 1; }));
    EXPECT_TRUE(camera.accepted()[0].prefixed);
    // received() counts what came over the line, prefix included, while accepted() holds the
    // command as one entry.
    EXPECT_EQ(camera.received().size(), 6u);

    // 16 is one past exposure 15, so this checks the upper edge of the range. Both lines here
    // expect a usage error.
    EXPECT_EQ(run({"exposure", "16"}).exitCode, 2);
    EXPECT_EQ(run({"send", "255", "0"}).exitCode, 2) << "the idle pair is never sent";
}

// The grabbed file is read back with Qt and compared row by row with the picture the simulated
// camera says it is showing, once for each format.
TEST_F(Cli, GrabWritesTheCamerasPictureAsBmpAndPng) {
    auto& camera = startCamera();
    camsim::CameraState state = camera.state();
    state.exposure = 9;
    state.gain = 120;
    camera.setState(state);
    // Taken after the new state is set, so the picture expected and the picture grabbed belong to
    // the same settings.
    const camsim::Picture picture = camera.currentPicture();

    for (const QString& name : {QStringLiteral("frame.bmp"), QStringLiteral("frame.png")}) {
        SCOPED_TRACE(name.toStdString());
        const CliRun r = run({"grab", name});
        ASSERT_EQ(r.exitCode, 0) << r;
        EXPECT_TRUE(r.out.startsWith(name + ": 288 of 288 rows")) << r;
        EXPECT_FALSE(r.err.contains('\r')) << "no progress bar when stderr is not a terminal";
        const QImage file(dir_.filePath(name));
        // Asserted before the rows are compared: a file that could not be read gives an empty
        // image, and the size says so more plainly than a mismatch of rows.
        ASSERT_EQ(file.size(), QSize(752, 288));
        // Grey level g is colour-table entry g, so the grey image holds the pixel bytes.
        EXPECT_EQ(imageRows(file.convertToFormat(QImage::Format_Grayscale8)), picture)
            << "the file holds the camera's picture";
    }
    // The BMP is the panel's own format: 0 important colours, rows bottom-up.
    QFile bmp(dir_.filePath("frame.bmp"));
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    // The size adds up as 54 bytes of headers, 1024 for 256 colour-table entries and 752 x 288 =
    // 216576 pixel bytes. A row of 752 bytes is already a multiple of four, so BMP adds no
    // padding.
    EXPECT_EQ(bmp.size(), 217654);
}

TEST_F(Cli, GrabSeriesNumbersItsFiles) {
    startCamera();
    // With --every 0 the second picture follows without a pause. The number goes in before the
    // extension, and the plain name itself must not appear.
    const CliRun r = run({"grab", "night.png", "--count", "2", "--every", "0"});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(QFileInfo::exists(dir_.filePath("night_1.png")));
    EXPECT_TRUE(QFileInfo::exists(dir_.filePath("night_2.png")));
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("night.png")));
}

// The range 0 to 12 takes in both cameras and eleven empty addresses, so the scan has to get past
// silence before, between and after the answers.
TEST_F(Cli, ScanFindsExactlyTheTwoCamerasSharingTheLine) {
    startCamera({.address = 3, .neighbours = {7}});
    const CliRun r = run({"scan", "--from", "0", "--to", "12", "--timeout", "30"});
    ASSERT_EQ(r.exitCode, 0) << r;
    // The output ends in a newline, which would otherwise add an empty last entry to the three
    // expected: two cameras and the summary.
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r;
    EXPECT_TRUE(lines[0].startsWith("address 3: exposure 0, gain 9")) << r;
    EXPECT_TRUE(lines[1].startsWith("address 7: ")) << r;
    EXPECT_TRUE(lines[2].startsWith("13 of 13 addresses asked")) << r;
    EXPECT_TRUE(lines[2].endsWith("cameras found: 3 7")) << r;

    // This range leaves out both 3 and 7. Finding nothing ends with 7, the status a readback
    // without an answer has.
    const CliRun none = run({"scan", "--from", "10", "--to", "12", "--timeout", "20"});
    EXPECT_EQ(none.exitCode, 7) << none;
}

TEST_F(Cli, ScanInventoryListsEachCameraWithItsSettingsAndTheSpeed) {
    startCamera({.address = 3, .neighbours = {7}});
    // Gives camera 7 an exposure of its own; with equal settings, a scan that mixed up the two
    // cameras would go unnoticed.
    ASSERT_EQ(run({"--address", "7", "exposure", "5"}).exitCode, 0);
    // The panel's names file beside Nocta.ini names the camera at 7 on this line.
    QFile names(dir_.filePath("Nocta-names.json"));
    ASSERT_TRUE(names.open(QIODevice::WriteOnly));
    // Names are kept by device path and then by address, the address being a string since it is a
    // JSON key. The comma in the name is there for the CSV part, where it forces quotes.
    names.write(
        QJsonDocument(
            QJsonObject{{"format", "nocta-names"},
                        {"version", 1},
                        {"lines", QJsonObject{{device_, QJsonObject{{"7", "Gate, north"}}}}}})
            .toJson());
    names.close();
    const QStringList scan{"scan", "--from", "2", "--to", "8", "--timeout", "30"};

    const CliRun json = run(scan + QStringList{"--json"});
    ASSERT_EQ(json.exitCode, 0) << json;
    QJsonParseError error{};
    const QJsonArray cameras = QJsonDocument::fromJson(json.out.toUtf8(), &error).array();
    // fromJson gives an empty document on bad input, so the parse error is checked before the
    // count, which would otherwise only report zero cameras.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json;
    ASSERT_EQ(cameras.size(), 2) << json;
    // The four newlines end the opening bracket, the two cameras and the closing bracket.
    EXPECT_EQ(json.out.count('\n'), 4) << "one line per camera between the brackets\n" << json;
    const QJsonObject first = cameras[0].toObject();
    const QJsonObject second = cameras[1].toObject();
    EXPECT_EQ(first["address"].toInt(), 3);
    EXPECT_EQ(second["address"].toInt(), 7);
    EXPECT_EQ(first["exposure"].toInt(), 0);
    EXPECT_EQ(second["exposure"].toInt(), 5);
    EXPECT_EQ(second["speed"].toInt(), 9600);
    EXPECT_EQ(second["device"].toString(), device_) << "inventories of several buses merge";
    EXPECT_EQ(second["name"].toString(), "Gate, north");
    EXPECT_EQ(first["name"].toString(), "") << "a camera without a name";
    EXPECT_EQ(first["gain"].toString(), "auto");
    // Every setting under readback's own name.
    const QJsonObject readback =
        QJsonDocument::fromJson(run({"--address", "7", "readback", "--json"}).out.toUtf8())
            .object();
    // The comparison runs one way: the scan may have more keys, such as name, device and speed,
    // but each key readback prints must be there with the same value.
    for (auto it = readback.begin(); it != readback.end(); ++it) {
        EXPECT_EQ(second.value(it.key()), it.value()) << it.key().toStdString();
    }
    // With --json the summary goes to standard error, so that standard output stays one parsable
    // document. The range 2 to 8 holds seven addresses.
    EXPECT_TRUE(json.err.contains("7 of 7 addresses asked")) << json;

    const CliRun csv = run(scan + QStringList{"--csv"});
    ASSERT_EQ(csv.exitCode, 0) << csv;
    // Nested night settings become columns with dotted names, and the columns stand in
    // alphabetical order, the order in which QJsonObject keeps its keys. The missing name of
    // camera 3 shows as an empty field between two commas.
    EXPECT_EQ(csv.out,
              "address,blc,contrast,device,exposure,gain,gamma,name,nightFields.auto,"
              "nightFields.value,nightLines.auto,nightLines.value,nightPixels.auto,"
              "nightPixels.value,sharpness,speed,titles\n"
              "3,false,true," +
                  device_ +
                  ",0,auto,0.45,,false,0,true,0,true,0,6,9600,auto\n"
                  "7,false,true," +
                  device_ + ",5,auto,0.45,\"Gate, north\",false,0,true,0,true,0,6,9600,auto\n")
        << csv;

    const CliRun none = run({"scan", "--from", "10", "--to", "11", "--timeout", "20", "--json"});
    EXPECT_EQ(none.exitCode, 7) << none;
    EXPECT_EQ(none.out, "[\n]\n") << "still a JSON document";
    // The two formats exclude each other: asking for both is a usage error, and neither one wins.
    EXPECT_EQ(run(scan + QStringList{"--json", "--csv"}).exitCode, 2);
}

// The default scan covers 256 addresses, which leaves time to interrupt it once camera 1 has been
// reported. It must still print a summary of what it found so far.
TEST_F(Cli, ScanStopsCleanlyOnAnInterrupt) {
    startCamera({.address = 1});
    QProcess process;
    launch(process, {"scan"});
    QString out;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Reading takes the text out of the process's buffer, so it is collected here and put
            // in front of what finish() returns later. Without that the checks on the summary
            // would see only the tail.
            out += QString::fromUtf8(process.readAllStandardOutput());
            return out.contains("address 1:");
        },
        20'000));
    process.terminate();  // SIGTERM, taken like Ctrl+C
    CliRun r = finish(process);
    r.out = out + r.out;
    // 130 is the shell's convention for a program ended by Ctrl+C, 128 plus signal number 2. The
    // same status is expected here although the signal sent is SIGTERM.
    EXPECT_EQ(r.exitCode, 130) << r;
    EXPECT_TRUE(r.out.contains("cameras found: 1")) << r;
    EXPECT_FALSE(r.out.contains("256 of 256")) << r;
}

TEST_F(Cli, LoopbackPassesOnlyWhenEveryEchoIsRight) {
    auto& camera = startCamera();
    const CliRun good = run({"loopback"});
    EXPECT_EQ(good.exitCode, 0) << good;
    EXPECT_EQ(good.out, "Test N1 $55 OK\nTest N2 $FF OK\nTest N3 $00 OK\n");

    camsim::FaultPlan faults;
    faults.badEchoPass = 2;
    camera.setFaults(faults);
    const CliRun bad = run({"loopback"});
    EXPECT_EQ(bad.exitCode, 1) << bad;
    // With the fault set for pass 2, the first test still passes and the other two fail. The third
    // line must be printed all the same: a wrong echo does not cut the run short.
    EXPECT_EQ(bad.out, "Test N1 $55 OK\nTest N2 $FF Error\nTest N3 $00 Error\n");
}

// The program's word is checked against the simulated camera's real speed, because the two can
// differ when the camera does not reply.
TEST_F(Cli, SetSpeedSaysWhereTheCameraAnswers) {
    struct Case {
        const char* name;
        int startBaud;
        QStringList args;
        camsim::FaultPlan faults;
        int exitCode;
        const char* said;
        int cameraBaud;
    };
    camsim::FaultPlan keep;
    keep.keepSpeed = true;
    camsim::FaultPlan silent;
    silent.silent = true;
    // The silent camera does take the new speed, hence 115200 in its row; only its replies are
    // missing, so the program finds it at neither speed. When the speed asked for is the one in
    // use, there is just one place to look, and the message names one speed instead of two.
    const Case cases[] = {
        {"follows",
         9600,
         {"set-speed", "115200"},
         {},
         0,
         "the camera answers at 115200 baud\n",
         115200},
        {"stays",
         9600,
         {"set-speed", "115200"},
         keep,
         1,
         "the camera did not follow: it answers at 9600 baud, not at 115200\n",
         9600},
        {"silent",
         9600,
         {"set-speed", "115200"},
         silent,
         7,
         "the camera answers at neither 115200 nor 9600 baud\n",
         115200},
        {"the speed in use, and no answer there",
         9600,
         {"set-speed", "9600"},
         silent,
         7,
         "the camera does not answer at 9600 baud\n",
         9600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a camera of its own, since the row before may have left its camera at
        // another speed.
        auto& camera = startCamera({.baud = c.startBaud}, c.faults);
        const CliRun r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r;
        EXPECT_EQ(r.out, c.said);
        EXPECT_EQ(camera.state().baud, c.cameraBaud);
        // Ends the camera that the reference above points to, so nothing in the loop may use the
        // reference after this line.
        camera_.reset();
    }
}

// The statuses tell a script what kind of failure it met: 7 for no answer, 8 for a bad reply, 9
// for a file that cannot be written and 2 for wrong usage. The text checked is on standard error.
TEST_F(Cli, FailuresHaveTheirOwnExitCodes) {
    auto& camera = startCamera({.address = 2});
    struct Case {
        const char* name;
        QStringList args;
        camsim::FaultPlan faults;
        int exitCode;
        const char* said;
    };
    camsim::FaultPlan silent;
    silent.silent = true;
    camsim::FaultPlan marker;
    marker.settingsMarker = 0xFE;
    camsim::FaultPlan shortReply;
    shortReply.settingsLength = 5;
    camsim::FaultPlan badBlocks;
    // The fault makes block 1 arrive with a wrong sum, and it keeps doing so when asked for again:
    // the grab gives up only after 20 wrong blocks.
    badBlocks.badSum = camsim::BlockFault{1, true};
    const Case cases[] = {
        {"no answer", {"readback"}, silent, 7, "no answer from the camera"},
        {"other address", {"readback", "--address", "9"}, {}, 7, "at address 9, 9600 baud"},
        {"bad marker", {"readback"}, marker, 8, "bad reply"},
        {"short reply", {"readback"}, shortReply, 8, "too short: a settings reply has 9 bytes"},
        {"short reply to profile save",
         {"profile", "save", "p.json"},
         shortReply,
         8,
         "too short: a settings reply has 9 bytes"},
        {"wrong marker said as such", {"readback"}, marker, 8, "(the first byte must be ff)"},
        {"code above 255", {"send", "256", "1"}, {}, 2, "CODE must be 0..255"},
        {"hexadecimal code above 255", {"send", "0x100", "1"}, {}, 2, "CODE must be 0..255"},
        {"twenty bad blocks", {"grab"}, badBlocks, 8, "20 blocks came wrong"},
        {"no start byte", {"grab"}, silent, 7, "no answer to the frame request"},
        {"unwritable file", {"grab", "no-such-dir/frame.bmp"}, {}, 9, "cannot write"},
        {"usage", {"readback", "--jsn"}, {}, 2, "unknown argument --jsn"},
        {"unknown command", {"dance"}, {}, 2, "unknown command dance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One camera serves the whole table, so this also clears the fault of the row before; rows
        // with an empty plan rely on that.
        camera.setFaults(c.faults);
        const CliRun r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r;
        EXPECT_TRUE(r.err.contains(c.said)) << r;
    }
    // Two rows run grab without naming a file, and neither may leave a picture under the default
    // name.
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("Nocta_A0_1.bmp"))) << "nothing to keep";
}

TEST_F(Cli, GrabChecksItsFileBeforeAnythingGoesOnTheLine) {
    auto& camera = startCamera();
    // A folder with the picture's name: the path exists, yet no file can be written there.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("taken.bmp"));
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        const char* said;
    };
    // Text such as nan and inf is accepted by common number parsers, and a NaN makes every ordered
    // comparison false, so a plain range check could let it through. A wrong format or interval is
    // a usage error, 2; a place that cannot be written is 9.
    const Case cases[] = {
        {"a folder that does not exist", {"grab", "no-such-dir/frame.bmp"}, 9, "no-such-dir"},
        {"a folder in the file's place", {"grab", "taken.bmp"}, 9, "taken.bmp"},
        {"a format no writer knows", {"grab", "frame.xyz"}, 2, ".xyz"},
        {"every not a number", {"grab", "--every", "nan"}, 2, "--every"},
        {"every infinite", {"grab", "--every", "inf", "--count", "2"}, 2, "--every"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera.clearRecords();
        const CliRun r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r;
        EXPECT_TRUE(r.err.contains(c.said)) << r;
        // Checked after the program has ended and counted from the clearing above, so a single
        // byte sent before the file check would show.
        EXPECT_TRUE(camera.received().empty()) << "no request on the line";
    }
}

TEST_F(Cli, GrabWritesTheFormatTheNameAsksFor) {
    startCamera();
    const CliRun r = run({"grab", "frame.jpg"});
    ASSERT_EQ(r.exitCode, 0) << r;
    // JPEG is lossy, so the pixels cannot be compared with the camera's as they are for BMP and
    // PNG; format and size are what can be held to.
    QImageReader reader(dir_.filePath("frame.jpg"));
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(752, 288));
}

TEST_F(Cli, GrabEndingsHaveTheirStatusAndKeepOnlyRowsThatCame) {
    struct Case {
        const char* name;
        QStringList args;
        std::function<void(camsim::FaultPlan&)> fault;
        int exitCode;
        const char* said;
        QStringList files;
    };
    // The lost port ends the grab with nothing kept. A camera that falls silent costs only the
    // rest of a picture: the series still goes on to its second one, both files stay, and the
    // status is 7 even so.
    const Case cases[] = {
        {"the port goes away after three blocks: the rest can never come, nothing is kept",
         {"grab"},
         [](camsim::FaultPlan& f) { f.hangUpAfterBlock = 3; },
         6,
         "went away",
         {}},
        {"the camera falls silent in a series",
         {"grab", "s.bmp", "--count", "2"},
         [](camsim::FaultPlan& f) { f.silenceAfterBlock = 2; },
         7,
         "fell silent",
         {"s_1.bmp", "s_2.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camsim::FaultPlan faults;
        c.fault(faults);
        startCamera({}, faults);
        const CliRun r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r;
        EXPECT_TRUE(r.err.contains(c.said)) << r;
        // entryList sorts by name by default, which is the order the expected list is written in.
        const QStringList files = QDir(dir_.path()).entryList({"*.bmp"}, QDir::Files);
        EXPECT_EQ(files, c.files);
        for (const QString& f : files) {
            // The directory is shared by the rows, so files left here would be counted in the next
            // one.
            QFile::remove(dir_.filePath(f));
        }
        camera_.reset();
    }
}

// The second file proves that the grab goes on after one picture when only the interval is given.
// Pictures already finished must outlive the interrupt.
TEST_F(Cli, EveryWithoutCountRunsUntilCtrlC) {
    startCamera();
    QProcess process;
    launch(process, {"grab", "n.bmp", "--every", "0.1"});
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(dir_.filePath("n_2.bmp")); }, 30'000));
    // Sent with kill() because QProcess::terminate() sends SIGTERM, and this test is about Ctrl+C.
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
    const CliRun r = finish(process);
    EXPECT_EQ(r.exitCode, 130) << r;
    EXPECT_TRUE(QFileInfo::exists(dir_.filePath("n_1.bmp")));
    EXPECT_TRUE(QFileInfo::exists(dir_.filePath("n_2.bmp")));
}

// A camera process stopped in the middle of a block: the download sees a short block, then
// nothing at all. Ctrl+C ends the grab within one read and keeps no file of it.
TEST_F(Cli, CtrlCEndsAGrabFromAStoppedCamera) {
    const QString link = dir_.filePath(QFileInfo(dir_.path()).fileName() + "-stopped");
    // The camera runs as a process of its own here, because SIGSTOP halts a whole process: sent to
    // a camera inside the test, it would stop the test too.
    QProcess camsim;
    camsim.start(QStringLiteral(NOCTA_CAMSIM_EXE), {"--link", link, "--pace", "--log"});
    ASSERT_TRUE(camsim.waitForStarted());
    // The guard also runs when an assertion leaves the test early. SIGCONT has to come first,
    // since a stopped process does not act on SIGTERM until it is continued.
    const auto cleanup = qScopeGuard([&] {
        ::kill(static_cast<pid_t>(camsim.processId()), SIGCONT);
        camsim.terminate();
        camsim.waitForFinished(5000);
    });
    // The link appears once the camera has made its terminal; a grab started sooner would find no
    // port.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(link).isSymLink(); }));
    QProcess grab;
    grab.setWorkingDirectory(dir_.path());
    grab.start(QStringLiteral(NOCTA_CLI_EXE), {"--device", link, "grab"});
    ASSERT_TRUE(grab.waitForStarted());
    QString log;
    // The log is collected over several reads because each read empties the buffer, and the text
    // looked for may arrive in pieces.
    ASSERT_TRUE(waitUntil(
        [&] {
            log += QString::fromUtf8(camsim.readAllStandardOutput());
            return log.contains("block 1/72");
        },
        20'000))
        << log.toStdString();
    // A condition that is never true turns waitUntil into a plain pause. The picture's 216576
    // bytes in 72 blocks make 3008 a block, which at 9600 baud and ten bits a byte takes about 3.1
    // s, so after one second the block is still on its way.
    waitUntil([] { return false; }, 1000);  // a third of the paced block has left
    ASSERT_EQ(::kill(static_cast<pid_t>(camsim.processId()), SIGSTOP), 0);
    waitUntil([] { return false; }, 2000);  // the short block is read and asked for again
    QElapsedTimer sinceInterrupt;
    // Started before the signal goes out, so the time includes its delivery and the whole way to
    // the exit.
    sinceInterrupt.start();
    ASSERT_EQ(::kill(static_cast<pid_t>(grab.processId()), SIGINT), 0);
    const CliRun r = finish(grab);
    const qint64 ms = sinceInterrupt.elapsed();
    std::printf("Ctrl+C to exit against a stopped camera: %lld ms\n", static_cast<long long>(ms));
    EXPECT_EQ(r.exitCode, 130) << r;
    // The limit leaves ample room above one block read on a loaded machine, and is still far below
    // the two minutes of a grab that does not heed the signal while it resends.
    EXPECT_LT(ms, 30'000) << "one block read is 6.1 s; resending to the limit took two minutes";
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("Nocta_A0_1.bmp"))) << "no row came";
}

// A full disk, for real: the grab writes into a tiny tmpfs, mounted in namespaces of its own.
TEST_F(Cli, AFullDiskSaysSo) {
    // Tries the same namespaces with a harmless command first. Where unshare is not installed or
    // the system forbids it, the result is not 0 and the test is skipped, not failed.
    if (QProcess::execute(QStringLiteral("unshare"), {"-rm", "true"}) != 0) {
        GTEST_SKIP() << "no user and mount namespaces here to mount a small file system in";
    }
    startCamera();
    const QString full = dir_.filePath("full");
    ASSERT_TRUE(QDir().mkpath(full));
    QProcess process;
    process.setWorkingDirectory(dir_.path());
    // The paths travel as arguments $1 to $3, with "sh" filling $0, so the shell does not split or
    // interpret them. The picture's 217654 bytes cannot fit into 64k. Through exec the program
    // takes the shell's place, and its exit status is the one the test sees. The mount belongs to
    // the new namespace and goes away with it.
    process.start(QStringLiteral("unshare"), {"-rm", "sh", "-c",
                                              "mount -t tmpfs -o size=64k tmpfs \"$1\" && "
                                              "exec \"$2\" --device \"$3\" grab \"$1/frame.bmp\"",
                                              "sh", full, QStringLiteral(NOCTA_CLI_EXE), device_});
    ASSERT_TRUE(process.waitForStarted());
    const CliRun r = finish(process);
    EXPECT_EQ(r.exitCode, 9) << r;
    EXPECT_TRUE(r.err.contains("No space left on device")) << r;
}

// A device that sends 0xFF without end looks like a settings reply at every address; its values
// are ones no camera sends.
TEST_F(Cli, AReplyNoCameraCanSendIsRefused) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    device_ = dir_.filePath(QFileInfo(dir_.path()).fileName() + "-ff");
    ASSERT_TRUE(QFile::link(pty.slavePath(), device_));
    // Shared with the stream thread, so it is atomic: the thread has to see the change that ends
    // its loop.
    std::atomic<bool> done{false};
    std::thread stream([&] {
        while (!done) {
            // Tops up 16 bytes at a time and only while fewer than 64 wait, so the program keeps
            // finding fresh bytes without the terminal's buffer filling up.
            if (pty.pendingOnSlave() < 64) {
                pty.writeMaster(QByteArray(16, '\xFF'));
            }
            pty.readMaster(4096, 2);  // whatever the program sends is dropped
        }
    });
    // Only settings the reply does not carry: nothing to compare, yet no camera answered.
    QFile profile(dir_.filePath("p.json"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write(R"({"format": "nocta-profile", "version": 1, "settings": {"videoTest": true}})");
    profile.close();
    // The same stream meets three commands. The scan treats such a reply as no camera and ends
    // with 7, while readback and apply, which ask one camera, call it a bad reply and end with 8.
    const CliRun scan = run({"scan", "--to", "3", "--timeout", "30"});
    const CliRun readback = run({"readback"});
    const CliRun apply = run({"profile", "apply", "p.json"});
    done = true;
    // The thread uses pty and done by reference, so it has to end before they go. The runs above
    // need the stream, so it stops only after the last of them.
    stream.join();
    EXPECT_EQ(scan.exitCode, 7) << scan;
    EXPECT_TRUE(scan.out.contains("cameras found: none")) << scan;
    // A byte of 0xFF read as an exposure gives 255, far above 15, and the message names that value
    // as the reason.
    EXPECT_TRUE(scan.err.contains("exposure 255")) << scan;
    EXPECT_EQ(readback.exitCode, 8) << readback;
    EXPECT_TRUE(readback.err.contains("exposure 255")) << readback;
    EXPECT_EQ(apply.exitCode, 8) << apply;
    EXPECT_TRUE(apply.out.contains("a bad reply to the readback")) << apply;
}

// A configuration file that cannot be used, or an empty device, is said and stops the program
// with status 2 before it touches the line, instead of quietly meaning COM1 or /dev/ttyS0. A FIFO
// is never opened: nobody writes to it, so reading it would wait for ever.
TEST_F(Cli, UnusableConfigurationOrDeviceStopsWithUsageStatus) {
    startCamera();
    // One FIFO is named by --config; the other lies where the program looks by default, in its
    // working directory.
    for (const char* fifo : {"fifo.ini", "Nocta.ini"}) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir_.filePath(fifo)).constData(), 0600), 0);
    }
    ASSERT_TRUE(QDir(dir_.path()).mkdir("dir.ini"));
    {
        QFile big(dir_.filePath("big.ini"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // The contents are valid settings, so only the size can be the reason for refusing it: 23
        // bytes of text and 1048576 newlines come to 1048599, just over 1 MiB. The block closes
        // the file before the program reads it.
        ASSERT_TRUE(big.write("[Ports]\nCOM1=/dev/null\n" + QByteArray(1 << 20, '\n')) > 0);
    }
    // A file no user but root may read, in a folder anyone may pass through.
    ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0711), 0);
    // A full path, because the row that uses it runs from the root directory.
    const QString locked = dir_.filePath("locked.ini");
    {
        QFile file(locked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.setPermissions(QFileDevice::Permissions()));
    }
    struct Case {
        const char* name;
        QStringList args;
        QString workingDirectory;  // empty: the test's own directory, with --device given
        bool asNobody;
        const char* said;
    };
    const Case cases[] = {
        {"missing --config",
         {"--config", "nosuch.ini", "readback"},
         {},
         false,
         "cannot read the configuration file nosuch.ini: no such file"},
        {"directory", {"--config", "dir.ini", "readback"}, {}, false, "dir.ini: Is a directory"},
        {"FIFO", {"--config", "fifo.ini", "readback"}, {}, false, "fifo.ini: Not a regular file"},
        {"over 1 MiB", {"--config", "big.ini", "readback"}, {}, false, "big.ini: File too large"},
        {"unreadable", {"--config", locked, "readback"}, "/", true, "Permission denied"},
        {"empty --config", {"--config", "", "readback"}, {}, false, "--config needs a file name"},
        {"empty --device", {"--device", "", "readback"}, {}, false, "--device needs a device path"},
        {"the default Nocta.ini a FIFO",
         {"readback"},
         dir_.path(),
         false,
         "Nocta.ini: Not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CliRun r;
        if (c.workingDirectory.isEmpty()) {
            // run() puts the camera's own --device in front of the row's arguments. In the row
            // with an empty --device the later, empty one must therefore count, instead of the
            // program falling back on the first.
            r = run(c.args);
        } else {
            QProcess process;
            // Root can read a file whatever its mode, so the program has to become another user to
            // be refused. For an ordinary user the empty mode is enough, and changing user would
            // fail.
            if (c.asNobody && ::geteuid() == 0) {
                process.setChildProcessModifier([] {
                    // Runs in the child between fork and exec. The group has to change first,
                    // because after setuid the process has lost the right to do it. On failure the
                    // child ends with 99, which no row expects, instead of going on as root.
                    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                        ::_exit(99);
                    }
                });
            }
            process.setWorkingDirectory(c.workingDirectory);
            process.start(QStringLiteral(NOCTA_CLI_EXE), c.args);
            ASSERT_TRUE(process.waitForStarted());
            r = finish(process);
        }
        EXPECT_EQ(r.exitCode, 2) << r;
        EXPECT_TRUE(r.err.contains(c.said)) << r;
    }
    // The record is not cleared between the rows, so this one check covers all of them.
    EXPECT_TRUE(camera_->received().empty()) << "the line was not touched";
}

TEST_F(Cli, PortProblemsHaveTheirOwnExitCodes) {
    startCamera();
    const QString missing = dir_.filePath("no-such-device");
    // run() has already given the camera's device, so this also shows that a second --device
    // replaces the first.
    CliRun r = run({"--device", missing, "readback"});
    EXPECT_EQ(r.exitCode, 3) << r;
    EXPECT_TRUE(r.err.contains("not found")) << r;

    // A bare name is the working directory's link to the camera when there is one, not /dev's.
    ASSERT_TRUE(QFile::link(device_, dir_.filePath("bench")));
    // The pair that fails comes last on purpose: r keeps its result, and the check after the loop
    // reads the message from it.
    for (const auto& [name, exitCode] : {std::pair{"bench", 0}, std::pair{"no-such-name", 3}}) {
        QProcess process;
        process.setWorkingDirectory(dir_.path());
        process.start(QStringLiteral(NOCTA_CLI_EXE), {"--device", name, "readback"});
        ASSERT_TRUE(process.waitForStarted());
        r = finish(process);
        EXPECT_EQ(r.exitCode, exitCode) << name << ": " << r;
    }
    EXPECT_TRUE(r.err.contains("port no-such-name not found")) << r;

    {
        // The block frees the port again when it ends; the runs that follow would otherwise meet a
        // busy port.
        QSerialPort holder(device_);
        ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
        r = run({"readback"});
        // Here a busy port has a status of its own, 4, while check reports the same trouble as 3,
        // UNKNOWN.
        EXPECT_EQ(r.exitCode, 4) << r;
        EXPECT_TRUE(r.err.contains("busy")) << r;
    }

    // A device this user may not open: root may open anything, so the program runs as nobody.
    QProcess process;
    // There are two ways to the same refusal: root gives up its rights in the child, and an
    // ordinary user takes all permissions away from the device, which shuts out the owner as well.
    if (::geteuid() == 0) {
        process.setChildProcessModifier([] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                ::_exit(99);
            }
        });
    } else {
        ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(device_).canonicalFilePath()).constData(), 0),
                  0);
    }
    // The temporary directory is private to its owner: nobody reaches the device through it.
    const QString slave = QString::fromStdString(camera_->slavePath());
    process.setWorkingDirectory(QStringLiteral("/"));
    process.start(QStringLiteral(NOCTA_CLI_EXE), {"--device", slave, "readback"});
    ASSERT_TRUE(process.waitForStarted());
    r = finish(process);
    EXPECT_EQ(r.exitCode, 5) << r;
    EXPECT_TRUE(r.err.contains("permission denied")) << r;
    // The message should point to dialout, the group that commonly owns serial devices on Linux,
    // so that the user learns how to get access.
    EXPECT_TRUE(r.err.contains("dialout")) << r;
}

// The same commands on a camera behind ser2net, over RFC 2217 and raw TCP.
TEST_F(Cli, NetworkPortsServeTheCommandsAndFailWithTheirOwnExitCodes) {
    auto& camera = startCamera();
    Ser2netServer rfc2217;
    ASSERT_TRUE(rfc2217.start(device_)) << rfc2217.error().toStdString();
    Ser2netServer raw;
    ASSERT_TRUE(raw.start(device_, Ser2netServer::RawTcp)) << raw.error().toStdString();
    // Takes connections (the system does it for a stopped process) and answers nothing.
    Ser2netServer stopped;
    ASSERT_TRUE(stopped.start(device_)) << stopped.error().toStdString();
    stopped.pause(true);
    // Nothing listens on a port that was just found free, so the system refuses the connection at
    // once. That differs from the halted server, where the connection succeeds and only the answer
    // is missing.
    const QString nowhere = QStringLiteral("rfc2217://127.0.0.1:%1").arg(Ser2netServer::freePort());
    struct Case {
        const char* name;
        QString device;
        QStringList args;
        int exitCode;
        const char* said;  // on standard output when the command succeeds, else on its error
        const char* notSaid = nullptr;
    };
    // Raw TCP has no means to change the server's speed, so set-speed ends with 10 and probe
    // speaks of the server's speed, not of the 57600 given. A malformed address or gap is a usage
    // error, 2, while a server that cannot be reached gives 3, or 6 when it stops answering.
    const Case cases[] = {
        {"readback over RFC 2217", rfc2217.url(), {"readback"}, 0, "exposure      0"},
        {"readback over raw TCP", raw.url(), {"readback"}, 0, "exposure      0"},
        {"the port's own gap", rfc2217.url() + "?gap=300", {"readback"}, 0, "exposure      0"},
        {"speed fixed by the server",
         raw.url(),
         {"set-speed", "115200"},
         10,
         "is fixed by the serial server"},
        // The server's speed is no finding about the camera's, whatever --speed said.
        {"probe on raw TCP",
         raw.url(),
         {"--speed", "57600", "probe"},
         0,
         "the server's speed: the camera answers",
         "57600"},
        {"probe on raw TCP, no answer",
         raw.url(),
         {"--address", "9", "probe"},
         10,
         "does not answer, and the speed of"},
        {"nothing listens", nowhere, {"readback"}, 3, "connection refused"},
        {"a stopped server", stopped.url(), {"readback"}, 6, "the server does not answer"},
        // A name no server could have is a usage error that says what is wrong with it.
        {"port out of range",
         "rfc2217://127.0.0.1:65536",
         {"readback"},
         2,
         "port 65536 is out of range"},
        {"port not a number", "rfc2217://127.0.0.1:abc", {"readback"}, 2, "is not a number"},
        {"negative port", "rfc2217://127.0.0.1:-5", {"readback"}, 2, "\"-5\" is not a number"},
        {"bad IPv6 address",
         "rfc2217://[fe80::zz%lo]:4001",
         {"readback"},
         2,
         "\"fe80::zz%lo\" is not an IPv6 address"},
        {"nonsense gap", rfc2217.url() + "?gap=0", {"readback"}, 2, "gap \"0\" is not a time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server of the row before may still hold the camera's device for a moment.
        ASSERT_TRUE(Ser2netServer::waitUntilDeviceFree(device_)) << "a server keeps the device";
        QProcess process;
        process.setWorkingDirectory(dir_.path());
        process.start(QStringLiteral(NOCTA_CLI_EXE), QStringList{"--device", c.device} + c.args);
        ASSERT_TRUE(process.waitForStarted());
        const CliRun r = finish(process);
        EXPECT_EQ(r.exitCode, c.exitCode) << r;
        // The expected status picks the stream: results are looked for on standard output, reasons
        // for a failure on standard error.
        EXPECT_TRUE((c.exitCode == 0 ? r.out : r.err).contains(c.said)) << r;
        if (c.notSaid) {
            // Looks through both streams, so the unwanted speed cannot slip by as a side remark on
            // the other one.
            EXPECT_FALSE((r.out + r.err).contains(c.notSaid)) << r;
        }
    }
    // Continued before the test ends, because a halted process does not act on a request to
    // terminate.
    stopped.pause(false);
    EXPECT_EQ(camera.state().baud, 9600) << "a refused speed change tells the camera nothing";
}

}  // namespace
}  // namespace nocta::test
