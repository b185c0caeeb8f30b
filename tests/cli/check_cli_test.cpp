// nocta-cli check as a monitoring system runs it: one status line, the plugin's exit status.
#include "cli_fixture.h"

#include <QFile>

namespace nocta::test {
namespace {

// The exit status follows the convention of monitoring plugins: 0 OK, 1 WARNING, 2 CRITICAL, 3
// UNKNOWN.
TEST_F(Cli, CheckAnswersAsAMonitoringPlugin) {
    camsim::CameraConfig bus;
    bus.address = 3;
    // Addresses 3 and 5 share the simulated line and answer; 7 belongs to no camera, which the
    // silent case relies on.
    bus.neighbours = {5};
    startCamera(bus);
    QFile profile(dir_.filePath("night.json"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    // The camera reads exposure 0, so asking for 4 makes it differ from the profile. The cases can
    // name the file without a path because run() starts the program in this directory.
    profile.write(R"({"format":"nocta-profile","version":1,"settings":{"exposure":4}})");
    profile.close();

    struct Case {
        const char* what;
        QStringList args;
        int exit;
        const char* line;  // how the status line begins
    };
    // A bad argument ends with 3 here, where other commands use 2 for wrong usage: a monitoring
    // system would take 2 for a critical camera. That holds as well for a line option placed
    // before the word check, when the command has not been reached yet.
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
        {"configuration file missing",
         {"--config", "nowhere.ini", "check"},
         3,
         "NOCTA UNKNOWN - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << r;
        // Just the beginning is compared, because measured times may follow it.
        EXPECT_TRUE(r.out.startsWith(QString::fromUtf8(c.line))) << r;
        EXPECT_EQ(r.out.count('\n'), 1) << "one status line" << r;
    }

    // Started without run(), which would put the virtual camera's device first. No port can be
    // opened at this path, and that is UNKNOWN rather than CRITICAL, since nothing was learnt
    // about a camera.
    QProcess process;
    process.setWorkingDirectory(dir_.path());
    process.start(QStringLiteral(NOCTA_CLI_EXE),
                  {"--device", dir_.filePath("nothing-here"), "check"});
    const CliRun r = finish(process);
    EXPECT_EQ(r.exitCode, 3) << r;
    EXPECT_TRUE(r.out.startsWith("NOCTA UNKNOWN - cannot open the port")) << r;
}

}  // namespace
}  // namespace nocta::test
