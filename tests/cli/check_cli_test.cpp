// nocta-cli check as a monitoring system runs it: one status line, the plugin's exit status.
#include "cli_fixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QSerialPort>

namespace nocta::test {
namespace {

// One simulated line holds cameras 3 and 5, and each row runs the program afresh against it, so
// address 7 is the one that stays silent. Two port failures follow the table because they need a
// set-up of their own, and the last of them leaves the port taken.
TEST_F(Cli, CheckAnswersAsAMonitoringPlugin) {
    camsim::CameraConfig bus;
    bus.address = 3;
    bus.neighbours = {5};
    startCamera(bus);
    // Written into the directory the program runs in, so the rows name it without a path. Its
    // exposure of 4 differs from the 0 the camera reports, which is what puts camera 3 off
    // profile.
    QFile profile(dir_.filePath("night.json"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write(R"({"format":"nocta-profile","version":1,"settings":{"exposure":4}})");
    profile.close();

    // The exit values follow the monitoring plugins' convention: 0 OK, 1 WARNING, 2 CRITICAL, 3
    // UNKNOWN. A usage mistake therefore ends with 3 here, though other commands end with 2 for
    // it; otherwise a mistyped option would raise the alarm for a dead camera.
    struct Case {
        const char* what;
        QStringList args;
        int exit;
        const char* line;            // how the status line begins
        const char* also = nullptr;  // a pattern the status line holds
    };
    // The rows share one camera whose settings must stay as they are: the second off-profile row
    // still expects exposure 0, so comparing with a profile may not apply it.
    const std::vector<Case> cases{
        {"all answer",
         {"check", "--address", "3,5"},
         0,
         "NOCTA OK - 2 cameras answer | 'cam3_ms'="},
        {"one silent",
         {"check", "--address", "3,5,7"},
         2,
         "NOCTA CRITICAL - 2 of 3 cameras answer; cam7 silent"},
        {"off profile",
         {"check", "--address", "3", "--profile", "night.json"},
         1,
         "NOCTA WARNING - 1 camera answers; cam3 off profile (exposure reads 0, not 4)"},
        {"slow",
         {"check", "--address", "3", "--warning-ms", "1"},
         1,
         "NOCTA WARNING - 1 camera answers; cam3 took"},
        // The plugins' form: the value, then the warning range, then the critical one.
        {"the readback's time with its ranges in order",
         {"check", "--address", "3", "--warning-ms", "700", "--critical-ms", "900"},
         0,
         "NOCTA OK - 1 camera answers | ",
         R"(\| 'cam3_ms'=\d+ms;700;900\n$)"},
        // A readback sends five bytes with a pause of over 10 ms after each: never within 1 ms.
        {"past the critical time and off profile",
         {"check", "--address", "3", "--profile", "night.json", "--warning-ms", "1",
          "--critical-ms", "1"},
         2,
         "NOCTA CRITICAL - 1 camera answers; cam3 took",
         R"(, cam3 off profile \(exposure reads 0, not 4\) \| 'cam3_ms'=\d+ms;1;1\n$)"},
        {"bad argument", {"check", "--warning-ms", "x"}, 3, "NOCTA UNKNOWN - --warning-ms"},
        {"warning above critical",
         {"check", "--warning-ms", "900", "--critical-ms", "800"},
         3,
         "NOCTA UNKNOWN - --warning-ms must not be above"},
        {"no profile file",
         {"check", "--profile", "missing.json"},
         3,
         "NOCTA UNKNOWN - cannot use the profile missing.json"},
        {"bad line option after check",
         {"check", "--speed", "1234"},
         3,
         "NOCTA UNKNOWN - --speed needs one of"},
        {"bad line option before check",
         {"--address", "300", "check"},
         3,
         "NOCTA UNKNOWN - --address needs"},
        {"line option without its value", {"check", "--address"}, 3, "NOCTA UNKNOWN - --address"},
        {"configuration file missing", {"--config", "nowhere.ini", "check"}, 3, "NOCTA UNKNOWN - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << r;
        // Only the beginning is compared, since the measured milliseconds further on differ from
        // run to run. Rows that care about the end match it with a pattern that takes any number
        // of digits.
        EXPECT_TRUE(r.out.startsWith(QString::fromUtf8(c.line))) << r;
        if (c.also != nullptr) {
            EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.also)).match(r.out).hasMatch())
                << c.also << "\n"
                << r;
        }
        EXPECT_EQ(r.out.count('\n'), 1) << "one status line" << r;
    }

    // Started by hand because run() would put the camera's own --device on the command line as
    // well.
    QProcess process;
    process.setWorkingDirectory(dir_.path());
    process.start(QStringLiteral(NOCTA_CLI_EXE),
                  {"--device", dir_.filePath("nothing-here"), "check"});
    CliRun r = finish(process);
    EXPECT_EQ(r.exitCode, 3) << r;
    EXPECT_TRUE(r.out.startsWith("NOCTA UNKNOWN - cannot open the port: port ")) << r;
    EXPECT_TRUE(r.out.contains("nothing-here not found")) << "why, where Nagios shows it" << r;

    // An open QSerialPort holds the port's lock until it is destroyed at the end of the test, so a
    // run that needs the port has to come before this.
    QSerialPort holder(device_);
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    r = run({"check", "--address", "3"});
    EXPECT_EQ(r.exitCode, 3) << r;
    EXPECT_TRUE(r.out.contains("is busy: another program has it open")) << r;
}

// A camera at another speed than the check's is the check's mistake, not a dead camera: the
// status line says where it answers.
TEST_F(Cli, CheckSaysWhereACameraAtAnotherSpeedAnswers) {
    struct Case {
        const char* what;
        camsim::CameraConfig camera;
        QStringList args;
        int exit;
        const char* line;
    };
    // The first row asks for 3 and 5, yet the line names camera 3 alone: one answering address is
    // enough to tell the speed. In the last row the camera present is not the one asked for, so no
    // speed helps and the result is CRITICAL, not UNKNOWN.
    const Case cases[] = {
        {"addressed cameras at 115200",
         {.address = 3, .baud = 115200, .neighbours = {5}},
         {"check", "--address", "3,5"},
         3,
         "NOCTA UNKNOWN - no camera answers at 9600; camera 3 answers at 115200: give --speed "
         "115200\n"},
        {"the one camera at 57600, --speed given",
         {.baud = 57600},
         {"--speed", "115200", "check"},
         3,
         "NOCTA UNKNOWN - no camera answers at 115200; the camera answers at 57600: give --speed "
         "57600\n"},
        {"no camera at any speed",
         {.address = 3, .baud = 115200},
         {"check", "--address", "7"},
         2,
         "NOCTA CRITICAL - 0 of 1 cameras answer; cam7 silent\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startCamera(c.camera);
        const CliRun r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << r;
        // The whole line can be compared, newline included, because without an answer at the asked
        // speed it carries no measured time.
        EXPECT_EQ(r.out, QString::fromUtf8(c.line)) << r;
    }
}

}  // namespace
}  // namespace nocta::test
