// The nocta-camsim program and its command line.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <cctype>
#include <filesystem>

#include "camsim/fault_plan.h"
#include "slave_line.h"
#include "support/wait.h"

namespace nocta::camsim::test {
namespace {

// Tests the simulator's fault specs and then the program itself. Table cases feed specs to
// addFault and check both the resulting plan and the help text. The CamsimProgram tests start the
// real executable with QProcess, each in a temporary folder of its own. Those that talk to the
// camera wait for its first output line or its link, open the link with SlaveLine, exchange bytes,
// then terminate the program and check how it ended.
struct SpecCase {
    const char* spec;
    bool valid;
};

class FaultSpec : public ::testing::TestWithParam<SpecCase> {};

TEST_P(FaultSpec, ReadOrRefused) {
    FaultPlan plan;
    // Starting from a plan that is not the default shows whether a refused spec resets it instead
    // of leaving it alone.
    plan.garbageBytes = 2;
    const FaultPlan before = plan;
    const auto error = addFault(plan, GetParam().spec);
    EXPECT_EQ(!error, GetParam().valid) << error.value_or("");
    if (error) {
        EXPECT_EQ(plan, before);
        EXPECT_NE(error->find(GetParam().spec), std::string::npos);
    } else {
        const std::string spec = GetParam().spec;
        // A spec without '=' is taken whole, since find then gives npos; bad-sum=72,always gives
        // bad-sum. The two spaces in the search below keep stall from being found inside
        // echo-stall.
        const std::string name = spec.substr(0, spec.find('='));
        EXPECT_NE((std::string(faultHelp()) + pictureFaultHelp()).find("  " + name),
                  std::string::npos)
            << "--help does not document " << name;
    }
}

// Limits are tried from both sides: bad-sum takes 72 but not 73, bad-echo takes 752 but not 753 as
// its second number, and noise takes 64 but not 65. Malformed lists are refused too, such as one
// with a trailing comma or an every with no pause before it.
INSTANTIATE_TEST_SUITE_P(
    Camsim, FaultSpec,
    ::testing::Values(SpecCase{"silent", true}, SpecCase{"marker", true},
                      SpecCase{"marker=0x00", true}, SpecCase{"short-settings=0", true},
                      SpecCase{"start=none", true}, SpecCase{"start=254", true},
                      SpecCase{"bad-sum=72,always", true}, SpecCase{"short-block=1", true},
                      SpecCase{"silence-after=0", true}, SpecCase{"hangup-after=72", true},
                      SpecCase{"bad-echo=3", true}, SpecCase{"bad-echo=1,752", true},
                      SpecCase{"no-final-echo", true}, SpecCase{"garbage", true},
                      SpecCase{"pace", true}, SpecCase{"none", true}, SpecCase{"bad-sum=0", false},
                      SpecCase{"bad-sum=73", false}, SpecCase{"bad-sum=5,sometimes", false},
                      SpecCase{"marker=256", false}, SpecCase{"marker=0x", false},
                      SpecCase{"start", false}, SpecCase{"silent=1", false},
                      SpecCase{"short-settings=9", false}, SpecCase{"bad-echo=0", false},
                      SpecCase{"bad-echo=1,753", false}, SpecCase{"garbage=0", false},
                      SpecCase{"hangup-after=-1", false}, SpecCase{"frobnicate", false},
                      SpecCase{"stall=5:100", true}, SpecCase{"stall=5:100,every", true},
                      SpecCase{"stall=5:100,30:1000,every", true},
                      SpecCase{"echo-stall=2:300", true}, SpecCase{"stall=5", false},
                      SpecCase{"stall=every", false}, SpecCase{"stall=5:100,every,every", false},
                      SpecCase{"stall=73:100", false}, SpecCase{"stall=5:100,", false},
                      SpecCase{"echo-stall=0:300", false},
                      SpecCase{"picture=covered", true}, SpecCase{"picture=none", true},
                      SpecCase{"picture", false}, SpecCase{"picture=foggy", false},
                      SpecCase{"noise=64", true}, SpecCase{"noise=65", false},
                      SpecCase{"noise=", false}, SpecCase{"noise=-1", false}),
    [](const auto& c) {
        // gtest accepts only letters, digits and underscores here, so other characters become '_':
        // marker=0x00, at index 2, is named 2_marker_0x00. The index keeps names unique even if
        // two specs turn into the same text.
        std::string name = std::to_string(c.index) + "_";
        for (const char* p = c.param.spec; *p != '\0'; ++p) {
            name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
        }
        return name;
    });

// Pauses given again add up; every K-th block pauses with every; none clears them.
TEST(FaultPlanTest, PausesAddUp) {
    FaultPlan plan;
    ASSERT_FALSE(addFault(plan, "stall=5:100"));
    ASSERT_FALSE(addFault(plan, "stall=7:60,30:1000,every"));
    // The every of the second spec belongs to the pair directly before it, 30:1000, and not to
    // 7:60. The pauses keep the order in which they were given.
    EXPECT_EQ(plan.stalls,
              (std::vector<StallFault>{{5, 100, false}, {7, 60, false}, {30, 1000, true}}));
    EXPECT_TRUE(plan.stalls[2].strikes(60));
    EXPECT_FALSE(plan.stalls[2].strikes(45));
    EXPECT_FALSE(plan.stalls[0].strikes(10)) << "a single pause strikes its own block alone";
    ASSERT_FALSE(addFault(plan, "none"));
    EXPECT_TRUE(plan.stalls.empty());
}

class CamsimProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array.
        char pattern[] = "/tmp/nocta-camsim-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
};

TEST_F(CamsimProgram, ServesThroughItsLinkAndRemovesItOnSigterm) {
    const QString link = QString::fromStdString(dir_ + "/COM1");
    QProcess camsim;
    camsim.start(NOCTA_CAMSIM_EXE, {"--link", link, "--address", "0", "--log"});
    ASSERT_TRUE(camsim.waitForStarted());
    ASSERT_TRUE(nocta::test::waitUntil([&] { return camsim.canReadLine(); }));
    const std::string pty = camsim.readLine().trimmed().toStdString();
    EXPECT_EQ(pty.rfind("/dev/pts/", 0), 0u) << pty;
    EXPECT_EQ(std::filesystem::read_symlink(link.toStdString()).string(), pty);

    SlaveLine line(link.toStdString());
    line.send({0xF2, 0x01, 0xF3});
    EXPECT_EQ(line.read(9).size(), 9u);
    QByteArray log;
    EXPECT_TRUE(nocta::test::waitUntil([&] {
        // Output can arrive in pieces, so each poll adds to the earlier text and a reply split
        // over two reads is still found. The request is looked for afterwards in the same text
        // without another wait, so it must be logged no later than the reply.
        log += camsim.readAll();
        return log.contains("-> FF 00 00 06 00 01 00 80 80");
    })) << log.toStdString();
    EXPECT_TRUE(log.contains("<- F2 01 F3")) << log.toStdString();

    camsim.terminate();
    ASSERT_TRUE(camsim.waitForFinished(5000));
    // terminate sends SIGTERM. A normal exit with code 0 means the program handled the signal
    // rather than dying of it.
    EXPECT_EQ(camsim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(camsim.exitCode(), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(link.toStdString()));
}

TEST_F(CamsimProgram, KeepsServingWhenItsLogReaderGoesAway) {
    const std::string link = dir_ + "/COM1";
    QProcess camsim;
    QProcess reader;  // takes the first two lines of the log and goes away
    camsim.setStandardOutputProcess(&reader);
    reader.start("head", {"-n", "2"});
    ASSERT_TRUE(reader.waitForStarted());
    camsim.start(NOCTA_CAMSIM_EXE, {"--link", QString::fromStdString(link), "--log"});
    ASSERT_TRUE(camsim.waitForStarted());
    // Once head has gone the pipe has no reader, and a write to it raises SIGPIPE or fails with
    // EPIPE. Waiting here makes the exchanges below meet a closed pipe. Nothing has been sent yet,
    // so the two lines head takes must come from startup alone.
    ASSERT_TRUE(reader.waitForFinished(5000));
    // Standard output went to head, so the link is the test's sign that the camera can be opened.
    ASSERT_TRUE(nocta::test::waitUntil([&] { return std::filesystem::is_symlink(link); }));

    SlaveLine line(link);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        line.send({0xF2, 0x01, 0xF3});
        EXPECT_EQ(line.read(9).size(), 9u) << "each exchange writes to the closed log";
    }
    EXPECT_EQ(camsim.state(), QProcess::Running);
    camsim.terminate();
    ASSERT_TRUE(camsim.waitForFinished(5000));
    EXPECT_EQ(camsim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(camsim.exitCode(), 0);
}

TEST_F(CamsimProgram, RefusesBadCommandLines) {
    const std::filesystem::path file = dir_ + "/COM1";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // Exit code 2 goes with arguments that are refused, 1 with a well-formed command line whose
    // link cannot be put in place.
    const std::vector<std::pair<QStringList, int>> cases{
        {{"--speed", "1234"}, 2},
        {{"--address", "256"}, 2},
        {{"--fault", "bad-sum=99"}, 2},
        {{"--bogus"}, 2},
        {{"--link"}, 2},
        // A regular file in the link's place is never overwritten.
        {{"--link", QString::fromStdString(file.string())}, 1},
    };
    for (const auto& [args, code] : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess camsim;
        camsim.start(NOCTA_CAMSIM_EXE, args);
        // A command line wrongly accepted would leave the program serving, and this wait would
        // then run out.
        ASSERT_TRUE(camsim.waitForFinished(5000));
        EXPECT_EQ(camsim.exitCode(), code);
        EXPECT_TRUE(camsim.readAllStandardError().startsWith("nocta-camsim: "));
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

TEST_F(CamsimProgram, HelpListsEveryFault) {
    QProcess camsim;
    camsim.start(NOCTA_CAMSIM_EXE, {"--help"});
    ASSERT_TRUE(camsim.waitForFinished(5000));
    EXPECT_EQ(camsim.exitCode(), 0);
    const QByteArray help = camsim.readAllStandardOutput();
    // FaultSpec searches the help functions' text; this searches what the program really prints.
    // The '=' in start= keeps the bare word in ordinary text from counting as a match.
    for (const char* name :
         {"silent", "marker", "short-settings", "start=", "bad-sum", "short-block", "silence-after",
          "hangup-after", "bad-echo", "no-final-echo", "garbage", "pace", "--link", "--address",
          "--speed", "--log"}) {
        EXPECT_TRUE(help.contains(name)) << name;
    }
}

}  // namespace
}  // namespace nocta::camsim::test
