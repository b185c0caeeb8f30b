// The C key's loop-back test through the main window, against the virtual camera.
#include "wire/wire_fixture.h"

#include <QCheckBox>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace nocta::test {
namespace {

// Records the key presses a control receives.
class KeySpy : public QObject {
public:
    // An object's event filter runs before the object itself, so the spy sees a key press before
    // the slider does.
    explicit KeySpy(QObject* target) { target->installEventFilter(this); }
    std::vector<QString> texts;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            // The cast is valid only because the event type was checked first.
            texts.push_back(static_cast<QKeyEvent*>(event)->text());
        }
        // Returning true would swallow the key and change the behaviour under test.
        return false;
    }
};

class LoopbackKeyWire : public WireTest {
protected:
    // Types one character into the focused exposure slider.
    void typeIntoSlider(const QString& text) {
        auto* slider = app_.control<QSlider>("TrackBar6");
        // With Key_unknown only the text tells the letters apart. The call returns when the key
        // has been handled, including a whole loop-back test.
        QTest::sendKeyEvent(QTest::Click, slider, Qt::Key_unknown, text, Qt::NoModifier);
    }
    int loopbacks(const camsim::CameraHost& camera) { return camera.stats().loopbacks; }
};

TEST_F(LoopbackKeyWire, LatinCStartsTheTestAndStillReachesTheControl) {
    auto& camera = startCamera();
    startConnected();
    KeySpy spy(app_.control<QSlider>("TrackBar6"));

    typeIntoSlider(QStringLiteral("c"));
    // One key press runs three loop-backs.
    EXPECT_EQ(loopbacks(camera), 3);
    EXPECT_EQ(statusText(), "Test N3 $00 OK ");
    EXPECT_EQ(statusColour(), QColor(0, 128, 0));
    EXPECT_EQ(spy.texts, std::vector<QString>{QStringLiteral("c")});

    typeIntoSlider(QStringLiteral("С"));  // Cyrillic Es, on the same key
    typeIntoSlider(QStringLiteral("с"));
    pump(100);
    EXPECT_EQ(loopbacks(camera), 3) << "the Cyrillic letter starts nothing";
    // One Latin and two Cyrillic letters: all of them reached the slider.
    EXPECT_EQ(spy.texts.size(), 3u);
}

// A command pending when the test starts goes out before its first pass; commands that come
// while it runs go out between the passes or after the last one. None writes over the verdict
// or comes between the bytes of an echo, and the next command after the test shows as usual.
TEST_F(LoopbackKeyWire, CommandsAroundTheTestLeaveItsVerdictAndEchoesWhole) {
    struct Case {
        const char* name;
        bool pendingAtStart;
        int everyMs;  // 0: no commands while the test runs
    };
    const Case cases[] = {
        {"a slider moved just before the key", true, 0},
        {"a slider moving all through the test", false, 100},
        {"both", true, 40},
    };
    auto& camera = startCamera();
    startConnected();
    auto* exposure = app_.control<QSlider>("TrackBar6");
    int position = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pump(400);
        const std::size_t from = writes_.size();
        const int loopbacksBefore = loopbacks(camera);
        if (c.pendingAtStart) {
            exposure->setValue(position = 1 + position % 15);
        }
        QTimer moving;
        QObject::connect(&moving, &QTimer::timeout,
                         [&] { exposure->setValue(position = 1 + position % 15); });
        if (c.everyMs > 0) {
            moving.start(c.everyMs);
        }
        typeIntoSlider(QStringLiteral("c"));
        moving.stop();
        EXPECT_EQ(loopbacks(camera), loopbacksBefore + 3);
        EXPECT_EQ(statusText(), "Test N3 $00 OK ") << "every echo came whole";
        if (c.pendingAtStart) {
            const Bytes sent = written(from);
            ASSERT_GE(sent.size(), 4u);
            EXPECT_EQ(sent[0], 0xC0) << "the command before the opener";
            EXPECT_EQ(sent[3], 0x0F);
        }
        pump(400);  // ticks after the test: a command held to its end goes out now
        EXPECT_EQ(statusText(), "Test N3 $00 OK ") << "the verdict stays";
        EXPECT_EQ(statusColour(), QColor(0, 128, 0));
        EXPECT_EQ(camera.state().exposure, position) << "the last command reached the camera";
        EXPECT_FALSE(main().pending().differsFromSent());
    }
    exposure->setValue(position = 1 + position % 15);
    ASSERT_TRUE(waitUntil([&] { return statusText().startsWith("Port $C0+$"); }))
        << "the next command shows: " << statusText().toStdString();
}

TEST_F(LoopbackKeyWire, AddressedModeStillSendsTheOpenerAlone) {
    auto& camera = startCamera(QStringLiteral("COM1"), {.address = 5});
    startConnected();
    app_.control<QSpinBox>("SpinEdit1")->setValue(5);
    app_.control<QCheckBox>("CheckBox3")->setChecked(true);
    pump(400);  // the mode switch goes out first
    const std::size_t from = writes_.size();
    typeIntoSlider(QStringLiteral("C"));
    const Bytes sent = written(from);
    // Also guards the access to sent[0] below.
    ASSERT_GE(sent.size(), 754u);
    EXPECT_EQ(sent[0], 0x0F) << "no address prefix";
    EXPECT_EQ(loopbacks(camera), 3);
    EXPECT_EQ(statusText(), "Test N3 $00 OK ");
}

TEST_F(LoopbackKeyWire, ClosingTheWindowDuringTheTestEndsItWithoutTouchingTheLine) {
    auto& camera = startCamera();
    startConnected();
    std::size_t atClose = 0;
    // Queued before the key, because the test runs inside typeIntoSlider().
    QTimer::singleShot(200, [&] {
        atClose = writes_.size();
        main().close();
    });
    typeIntoSlider(QStringLiteral("C"));
    EXPECT_FALSE(main().isVisible());
    EXPECT_EQ(main().session().link(), nullptr) << "the link went once the test returned";
    EXPECT_EQ(writes_.size(), atClose) << "not one byte after the close";
    // Fewer than three shows that the close really fell inside the test and not after it.
    EXPECT_LT(loopbacks(camera), 3);
}

}  // namespace
}  // namespace nocta::test
