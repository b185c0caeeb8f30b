// The line session with no window at all, against the virtual camera on a pseudo-terminal: the
// readback and the send cycle work for a program that has no widgets.
#include "link/link_factory.h"
#include "session/line_loopback.h"
#include "session/line_session.h"
#include "support/camera_rig.h"
#include "support/wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace nocta::test {
namespace {

// SetUp leaves a running camera at address 5 and an unopened session; each test opens the port
// itself, so it can set the camera state, faults or speed first.
class SessionWire : public ::testing::Test {
protected:
    void SetUp() override {
        // QApplication would report its own class name here, so this fails unless the test program
        // runs on a plain QCoreApplication, which is what shows that no widgets are needed.
        ASSERT_EQ(qApp->metaObject()->className(), std::string("QCoreApplication"));
        camsim::CameraConfig config;
        config.address = 5;
        ASSERT_TRUE(rig_.startCamera(config)) << rig_.error();
        camera_ = &rig_.camera();
    }

    CameraRig rig_;
    camsim::CameraHost* camera_ = nullptr;
    // The device name is read when the factory is called, not when the fixture is built, because
    // the rig has no camera until SetUp. session_ is declared after rig_ and so is destroyed
    // before it.
    LineSession session_{[this] {
        return createSerialLink(fixedPortNames(
            PortNames(std::map<QString, QString>{{QStringLiteral("COM1"), rig_.device()}})));
    }};
};

TEST_F(SessionWire, ReadsSettingsAndSendsCommandsWithoutWindows) {
    camsim::CameraState state = camera_->state();
    state.exposure = 7;
    state.gain = 100;
    camera_->setState(state);
    ASSERT_TRUE(session_.openPort(QStringLiteral("COM1"), 9600));

    const ReadbackResult result = session_.readSettings({true, 5});
    ASSERT_FALSE(result.portClosed);
    ASSERT_TRUE(result.settings) << "link status " << session_.link()->status();
    EXPECT_EQ(result.settings->exposure, 7);
    EXPECT_EQ(result.settings->gain, 100);

    session_.pending().set(192, 3);
    const auto outcome = session_.tick({true, 5});
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->failed);
    // 192 is $C0, and the last byte takes in the address: 192 + 3 + 5 = 200, which is $C8.
    EXPECT_EQ(outcome->label, "Port $C0+$03+$C8");
    // The camera takes the command in its own time, so its state is polled rather than read
    // straight after tick().
    ASSERT_TRUE(waitUntil([this] { return camera_->state().exposure == 3; }));
    EXPECT_FALSE(session_.tick({true, 5})) << "nothing new is pending";
}

TEST_F(SessionWire, ClosedSessionNeitherOpensNorSends) {
    ASSERT_TRUE(session_.openPort(QStringLiteral("COM1"), 9600));
    session_.close();
    EXPECT_EQ(session_.link(), nullptr);
    // close() is final for the session: the same port name and speed that opened a moment ago are
    // now refused.
    EXPECT_FALSE(session_.openPort(QStringLiteral("COM1"), 9600));
    EXPECT_TRUE(session_.readSettings({}).portClosed);
    session_.pending().set(192, 3);
    // A pending command is still accepted after the close, but tick() yields no outcome and the
    // camera receives no byte.
    EXPECT_FALSE(session_.tick({}));
    EXPECT_TRUE(camera_->received().empty());
}

// What a transaction showed, in order.
struct Shown {
    QString text;
    Tone tone;
    bool operator==(const Shown&) const = default;
};

// Lets a failed comparison print the text in quotes, so the trailing blank that marks a verdict
// can be seen.
std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << '"' << s.text.toStdString() << "\" " << static_cast<int>(s.tone);
}

// Keeps the verdicts and drops the announcements, told apart only by the trailing blank: "Test N1
// $55" goes, "Test N1 $55 OK " stays.
std::vector<Shown> verdicts(const std::vector<Shown>& shown) {
    std::vector<Shown> out;
    for (const auto& s : shown) {
        if (s.text.endsWith(QLatin1Char(' '))) {
            out.push_back(s);
        }
    }
    return out;
}

class LoopbackWire : public SessionWire {
protected:
    // Clears what the previous run showed, so the texts in shown_ and their count belong to one
    // test even when a case loop calls this repeatedly.
    LoopbackOutcome run() {
        shown_.clear();
        TransactionHooks hooks;
        hooks.status = [this](const QString& text, Tone tone) { shown_.push_back({text, tone}); };
        return runLoopbackTest(session_, hooks);
    }
    std::vector<Shown> shown_;
};

// A wrong echo fails its own pass and those after it, while earlier passes keep their OK: a fault
// in pass 2 gives OK, Error, Error.
TEST_F(LoopbackWire, VerdictsFollowTheEchoOfEachPass) {
    const Shown ok1{"Test N1 $55 OK ", Tone::Good}, ok2{"Test N2 $FF OK ", Tone::Good},
        ok3{"Test N3 $00 OK ", Tone::Good}, err1{"Test N1 $55 Error ", Tone::Bad},
        err2{"Test N2 $FF Error ", Tone::Bad}, err3{"Test N3 $00 Error ", Tone::Bad};
    struct Case {
        const char* name;
        std::optional<int> badEchoPass;
        std::vector<Shown> expected;
        // Comes last with a default so that rows without a particular byte can leave it out. 752
        // is the place just before the closing blank at 753.
        std::optional<int> badEchoByte = std::nullopt;
    };
    const Case cases[] = {
        {"correct echo", std::nullopt, {ok1, ok2, ok3}},
        {"wrong echo in pass 1 fails every pass", 1, {err1, err2, err3}},
        {"wrong echo in pass 3 only", 3, {ok1, ok2, err3}},
        {"wrong only in the last pattern byte", 2, {ok1, err2, err3}, 752},
    };
    ASSERT_TRUE(session_.openPort(QStringLiteral("COM1"), 9600));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camsim::FaultPlan faults;
        faults.badEchoPass = c.badEchoPass;
        faults.badEchoByte = c.badEchoByte;
        camera_->setFaults(faults);
        const LoopbackOutcome outcome = run();
        // A failed pass does not cut the test short; all three run whatever the echo.
        EXPECT_EQ(outcome.passesRun, 3);
        EXPECT_EQ(verdicts(shown_), c.expected);
        // Three passes, each showing an announcement and then a verdict, make six texts.
        ASSERT_EQ(shown_.size(), 6u);
        EXPECT_EQ(shown_[0], (Shown{"Test N1 $55", Tone::Good})) << "each pass shows itself first";
    }
}

TEST_F(LoopbackWire, EchoWithoutItsFinalBlankFailsEvenAfterACompleteTest) {
    ASSERT_TRUE(session_.openPort(QStringLiteral("COM1"), 9600));
    // The good run has to come first. RxBuf outlives a run, so its blank is still in place 753
    // when the next echo arrives one byte short; a check of the buffer alone would pass on that
    // leftover.
    ASSERT_EQ(run().passed, (std::array<bool, 3>{true, true, true}));
    ASSERT_EQ(session_.RxBuf[753], 0x20) << "the complete test left a blank in the last place";
    camsim::FaultPlan faults;
    faults.missingFinalEcho = true;
    camera_->setFaults(faults);
    EXPECT_EQ(run().passed, (std::array<bool, 3>{false, false, false}));
}

TEST_F(LoopbackWire, OpenerGoesAloneAndUnprefixed) {
    ASSERT_TRUE(session_.openPort(QStringLiteral("COM1"), 9600));
    run();
    const auto got = camera_->received();
    // A pass sends 754 bytes: the opener at 0, the pattern from 1 to 752 and the blank at 753. The
    // second pass therefore starts at 754, again with the opener and no address byte ahead of it.
    ASSERT_EQ(got.size(), 3u * 754);
    EXPECT_EQ(got[0].value, 0x0F);
    EXPECT_EQ(got[1].value, 0x55);
    EXPECT_EQ(got[753].value, 0x20);
    EXPECT_EQ(got[754].value, 0x0F);
}

// A camera that pauses 300 ms in the middle of its echo, at the line's own rate: the test reads
// on through the pause and the pass is right.
TEST_F(LoopbackWire, APauseInAnEchoIsWaitedOut) {
    camsim::CameraConfig config;
    config.baud = 115200;
    camsim::FaultPlan faults;
    faults.pace = true;
    faults.echoStall = camsim::StallFault{2, 300};
    // This start must precede openPort, so that COM1 leads to the paced camera and not to the one
    // from SetUp.
    ASSERT_TRUE(rig_.startCamera(config, faults)) << rig_.error();
    ASSERT_TRUE(session_.openPort(QStringLiteral("COM1"), 115200));
    // At ten bits a byte, 754 bytes take about 65 ms at 115200, so the 300 ms pause is far longer
    // than the echo itself.
    const LoopbackOutcome outcome = run();
    EXPECT_EQ(outcome.passed, (std::array<bool, 3>{true, true, true}));
    EXPECT_EQ(verdicts(shown_).back(), (Shown{"Test N3 $00 OK ", Tone::Good}));
}

}  // namespace
}  // namespace nocta::test
