// Opening the port, reading the camera's settings back and changing the line speed, against the
// virtual camera over a pseudo-terminal.
#include "wire/wire_fixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <functional>

namespace nocta::test {
namespace {

// The last byte is the low byte of a sum: 0xF2 + 0x01 = 0xF3. Tests compare this with everything a
// camera received, so equality proves one settings request arrived and no other command did.
const Bytes kPlainRequest{0xF2, 0x01, 0xF3};

// The camera's state behind the reply FF 05 08 02 00 01 8A 83 00.
camsim::CameraState exampleState() {
    // Exposure, sharpness and the night values differ from what the panel shows before a readback,
    // so a test can tell an applied reply from an ignored one.
    camsim::CameraState s;
    s.exposure = 5;
    s.gamma = camsim::Gamma::g07;
    s.sharpness = 2;
    s.gain = 0;
    s.contrast = true;
    s.blc = false;
    s.titles = camsim::Titles::automatic;
    // In the night bytes 0x80 marks automatic and the low bits hold the value: 0x8A is automatic
    // with 10, 0x83 automatic with 3, 0x00 manual with 0.
    s.nightFields = 0x8A;
    s.nightPixels = 0x83;
    s.nightLines = 0x00;
    return s;
}

class ReadbackWire : public WireTest {
protected:
    QSlider* slider(const char* name) { return app_.control<QSlider>(name); }
    QString label(const char* name) { return app_.control<QLabel>(name)->text(); }
    void pressReadSettings() { app_.control<QPushButton>("Button1")->click(); }
    // `replies` counts from the camera's start, not from the last press: after `startConnected()`
    // has read the settings once, the next readback needs 2. The count is awaited first because
    // the status may still say "Port opened" from an earlier read.
    bool readbackSucceeded(const camsim::CameraHost& camera, int replies) {
        return waitUntil([&] { return camera.stats().settingsReplies >= replies; }) &&
               waitUntil([&] { return statusText() == "Port opened"; });
    }
};

TEST_F(ReadbackWire, StartUpOpensThePortAndTakesTheCamerasSettings) {
    auto& camera = startCamera();
    camera.setState(exampleState());
    startPanel();
    // The open is deferred, so the first status can be seen before any reply has been handled.
    EXPECT_EQ(statusText(), "Opening port");
    // The send cycle starts once the readback is done, so its timer is the signal that the
    // controls can be checked.
    ASSERT_TRUE(waitUntil([this] { return outTimer()->isActive(); }));
    EXPECT_EQ(statusText(), "Port opened");
    EXPECT_EQ(statusColour(), QColor(0, 128, 0));

    EXPECT_EQ(slider("TrackBar6")->value(), 5);
    EXPECT_EQ(label("Label10"), "500 Mkc");
    EXPECT_TRUE(app_.control<QRadioButton>("RadioButton8")->isChecked());
    EXPECT_EQ(slider("TrackBar7")->value(), 2);
    EXPECT_EQ(label("Label11"), "+25%");
    // Gain 0 is the automatic setting and sits at slider position 9, so the slider's value is not
    // always the camera's own number.
    EXPECT_EQ(slider("TrackBar1")->value(), 9);
    EXPECT_EQ(label("Label3"), "Авто");
    EXPECT_TRUE(app_.control<QCheckBox>("CheckBox23")->isChecked());
    EXPECT_FALSE(app_.control<QCheckBox>("CheckBox24")->isChecked());
    EXPECT_TRUE(app_.control<QRadioButton>("RadioButton5")->isChecked());
    EXPECT_TRUE(app_.control<QCheckBox>("CheckBox2")->isChecked());
    // The byte 0x8A carries 10, but the slider goes no higher than 8 while the fields are
    // automatic. The label shows a power of two, 2^8 = 256, whereas the pixel label below shows
    // the value plus one: 3 gives "x 4".
    EXPECT_EQ(slider("TrackBar9")->value(), 8);
    EXPECT_EQ(label("Label13"), "x 256");
    EXPECT_TRUE(app_.control<QCheckBox>("CheckBox5")->isChecked());
    EXPECT_EQ(slider("TrackBar3")->value(), 3);
    EXPECT_EQ(label("Label1"), "x 4");
    EXPECT_FALSE(app_.control<QCheckBox>("CheckBox6")->isChecked());
    EXPECT_EQ(slider("TrackBar4")->value(), 0);
    EXPECT_EQ(label("Label2"), "OFF");

    pump(400);  // two ticks of the send cycle
    EXPECT_EQ(received(camera), kPlainRequest) << "the controls set by the readback send nothing";
}

TEST_F(ReadbackWire, AddressedRequestCarriesThePrefix) {
    auto& camera = startCamera(QStringLiteral("COM1"), {.address = 5});
    startConnected();
    app_.control<QSpinBox>("SpinEdit1")->setValue(5);
    app_.control<QCheckBox>("CheckBox3")->setChecked(true);
    // The send cycle switches the camera to addressed mode first; a readback started before
    // that would drop the pending switch and talk addressed to a camera that is not.
    ASSERT_TRUE(waitUntil([&] { return camera.state().addressedMode; }));
    // Taken after the mode switch has reached the camera, so the bytes compared below hold the
    // readback request alone.
    const std::size_t before = writes_.size();
    pressReadSettings();
    // The address is added into the last byte: 0xF2 + 0x01 + 0x05 = 0xF8, against 0xF3 for the
    // plain request.
    EXPECT_EQ(written(before), (Bytes{0x55, 0x05, 0x45, 0xF2, 0x01, 0xF8}));
    EXPECT_TRUE(readbackSucceeded(camera, 2));
}

TEST_F(ReadbackWire, NoValidReplyShowsNotReceiveAndChangesNoControl) {
    struct FaultCase {
        const char* name;
        std::function<void(camsim::FaultPlan&)> fault;
    };
    const FaultCase cases[] = {
        {"no reply", [](camsim::FaultPlan& f) { f.silent = true; }},
        {"short reply", [](camsim::FaultPlan& f) { f.settingsLength = 5; }},
        {"wrong marker", [](camsim::FaultPlan& f) { f.settingsMarker = 0xFE; }},
    };
    // Each fault gets its own camera and panel, so no control value or status carries over from
    // the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camsim::FaultPlan faults;
        c.fault(faults);
        auto& camera = startCamera(QStringLiteral("COM1"), {}, faults);
        camera.setState(exampleState());
        startConnected();
        EXPECT_EQ(statusText(), "Not Receive");
        EXPECT_EQ(statusColour(), QColor(255, 0, 0));
        // The camera holds exposure 5, sharpness 2 and automatic fields, so a reply applied even
        // in part would show in these controls.
        EXPECT_EQ(slider("TrackBar6")->value(), 0);
        EXPECT_EQ(label("Label10"), "Авто");
        EXPECT_EQ(slider("TrackBar7")->value(), 6);
        EXPECT_FALSE(app_.control<QCheckBox>("CheckBox2")->isChecked());
        // A failed readback must not leave a command waiting for the send cycle either.
        EXPECT_FALSE(main().pending().differsFromSent());
        // The panel stops before its camera goes; otherwise it would see its device vanish.
        // Clearing the list ends the life of `camera` and frees COM1 for the next case.
        app_.stop();
        cameras_.clear();
    }
}

TEST_F(ReadbackWire, MissingPortIsReportedOnceUntilTheOperatorAsksAgain) {
    BoxAnswerer boxes;
    startPanel();  // COM1 leads nowhere: no camera
    ASSERT_TRUE(waitUntil([&] { return boxes.texts.size() == 1; }));
    EXPECT_EQ(boxes.texts[0], "Port closed");
    EXPECT_EQ(statusText(), "Port closed");
    EXPECT_EQ(statusColour(), QColor(255, 0, 0));
    // Time enough for a repeated attempt to show itself as a second box.
    pump(800);
    EXPECT_EQ(boxes.texts.size(), 1u) << "no attempt without an operation that asks";

    pressReadSettings();
    // The press only arms a later attempt, so the old status still stands here; the second box
    // comes when that attempt fails.
    EXPECT_EQ(statusText(), "Port closed") << "the button changes nothing on the window";
    ASSERT_TRUE(waitUntil([&] { return boxes.texts.size() == 2; }));
}

TEST_F(ReadbackWire, PortsEditedWhileRunningTakeEffectAtTheNextOpen) {
    BoxAnswerer boxes;
    startPanel();  // COM1 leads nowhere yet
    ASSERT_TRUE(waitUntil([&] { return boxes.texts.size() == 1; }));

    // The operator plugs in an adapter and maps COM1 to it by hand, the panel still running.
    auto& camera = startCamera(QStringLiteral("adapter"));
    QFile ini(app_.iniPath());
    // Opening for writing alone empties the file, so the [Setup] keys have to be written again
    // along with the new port line.
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Ports]\nCOM1=" + devicePath(QStringLiteral("adapter")).toUtf8() +
              "\n[Setup]\nPort=COM1\nSpeed=9600\nRS485=0\n");
    // Closed before the press, so that the bytes are on disk when the panel reads the mapping for
    // its next open.
    ini.close();

    pressReadSettings();
    ASSERT_TRUE(readbackSucceeded(camera, 1)) << statusText().toStdString();
    // The single box is still the one from the failed first open.
    EXPECT_EQ(boxes.texts.size(), 1u);
}

TEST_F(ReadbackWire, PickingAnotherPortReadsThatCamera) {
    startCamera(QStringLiteral("COM1"));
    camsim::CameraState second;
    second.exposure = 9;
    auto& camera2 = startCamera(QStringLiteral("COM2"));
    camera2.setState(second);
    startConnected();
    EXPECT_EQ(slider("TrackBar6")->value(), 0);
    choose("ComboBox1", "COM2");
    EXPECT_EQ(main().portName(), "COM2");
    // Each camera counts its own replies, so one is enough here although COM1 has already
    // answered.
    ASSERT_TRUE(readbackSucceeded(camera2, 1));
    EXPECT_EQ(slider("TrackBar6")->value(), 9);
    // Exposure 9 moved the slider, yet it must not go back to the camera as a command.
    EXPECT_EQ(received(camera2), kPlainRequest);
}

TEST_F(ReadbackWire, NewSpeedIsToldAtTheOldSpeedAndBothSidesMove) {
    struct SpeedCase {
        const char* name;
        bool addressed;
        Bytes request;
    };
    // The speed parameter 0x86 stands for 115200. The last byte keeps only the low eight bits of
    // the sum: 0xFC + 0x86 = 0x182 gives 0x82, and address 5 makes it 0x87.
    const SpeedCase cases[] = {
        {"plain", false, {0xFC, 0x86, 0x82}},
        {"addressed", true, {0x55, 0x05, 0x45, 0xFC, 0x86, 0x87}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& camera = startCamera(QStringLiteral("COM1"), {.address = 5});
        startConnected();
        if (c.addressed) {
            app_.control<QSpinBox>("SpinEdit1")->setValue(5);
            app_.control<QCheckBox>("CheckBox3")->setChecked(true);
            ASSERT_TRUE(waitUntil([&] { return camera.state().addressedMode; }));
        }
        const std::size_t before = writes_.size();
        choose("ComboBox2", "115200");
        // Checked without waiting: the request is written while the speed is being picked, before
        // the link moves to the new speed.
        EXPECT_EQ(written(before), c.request);
        ASSERT_TRUE(waitUntil([&] { return camera.state().baud == 115200; }));
        EXPECT_EQ(main().portSpeed(), 115200);
        EXPECT_EQ(main().session().link()->baudRate(), 115200);

        // A reply gets through only if both ends run at the same speed, so this second readback
        // proves more than the two recorded numbers do.
        pressReadSettings();
        EXPECT_TRUE(readbackSucceeded(camera, 2)) << "the camera answers at the new speed";
        app_.stop();
        cameras_.clear();
    }
}

TEST_F(ReadbackWire, AutomaticFieldsThenManualTwelveRestoreTheSliderRange) {
    auto& camera = startCamera();
    camera.setState(exampleState());  // fields 0x8A: automatic, 8
    startConnected();
    auto* box = app_.control<QCheckBox>("CheckBox2");
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(slider("TrackBar9")->maximum(), 8);
    EXPECT_EQ(slider("TrackBar9")->value(), 8);

    auto manual = exampleState();
    // Without the 0x80 bit the value is manual. The slider's maximum has to rise from 8 to 12
    // before the value is set, or Qt would clamp 12 to 8.
    manual.nightFields = 0x0C;  // manual, 12
    camera.setState(manual);
    // The camera's state was changed without the panel knowing, so only a new readback can bring
    // it over.
    pressReadSettings();
    ASSERT_TRUE(readbackSucceeded(camera, 2));
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(slider("TrackBar9")->maximum(), 12);
    EXPECT_EQ(slider("TrackBar9")->value(), 12);
    EXPECT_EQ(label("Label13"), "x 4096");
}

TEST_F(ReadbackWire, SecondPressDoesNotPushTheOpenAttemptFurtherAway) {
    BoxAnswerer boxes;
    startPanel();  // no camera: every open attempt fails
    ASSERT_TRUE(waitUntil([&] { return boxes.texts.size() == 1; }));
    auto* timer2 = main().findChild<QTimer*>("Timer2");
    pressReadSettings();
    // Lets part of the delay run off, so that a restarted timer would show more time left than
    // `left`.
    pump(100);
    ASSERT_TRUE(timer2->isActive());
    const int left = timer2->remainingTime();
    ASSERT_LT(left, 250);
    pressReadSettings();
    ASSERT_TRUE(timer2->isActive());
    EXPECT_LE(timer2->remainingTime(), left)
        << "arming a running timer keeps its time; the attempt stays about 100 ms away";
}

TEST_F(ReadbackWire, SpeedPickedBeforeTheFirstOpenIsOnlyRecorded) {
    auto& camera = startCamera(QStringLiteral("COM1"), {.baud = 115200});
    startPanel();
    choose("ComboBox2", "115200");
    // No link yet and Timer2 still running: the speed was picked while the first open was only
    // pending.
    EXPECT_EQ(main().session().link(), nullptr);
    EXPECT_TRUE(main().findChild<QTimer*>("Timer2")->isActive());
    EXPECT_EQ(main().portSpeed(), 115200);
    // The camera already runs at 115200, so an open at any other speed would bring no valid reply.
    ASSERT_TRUE(readbackSucceeded(camera, 1)) << "the first open uses the recorded speed";
    EXPECT_EQ(received(camera), kPlainRequest) << "the camera was never told";
}

TEST_F(ReadbackWire, VanishedDeviceIsReopenedOnceItIsBack) {
    BoxAnswerer boxes;
    auto& first = startCamera();
    startConnected();
    first.stop();  // unplugged: the pty's far end is gone and its link removed
    // The panel has to notice the loss without being asked; until the link is shut, a press would
    // not lead to a fresh open.
    ASSERT_TRUE(waitUntil([this] { return !main().session().linkOpen(); }))
        << "the link shuts itself";

    pressReadSettings();
    ASSERT_TRUE(waitUntil([&] { return boxes.texts.size() == 1; }));
    EXPECT_EQ(statusText(), "Port closed");

    auto& second = startCamera();  // plugged in again, at the same place
    pressReadSettings();
    // The new camera starts its count at zero, so this one reply can only have come over the
    // reopened link.
    EXPECT_TRUE(readbackSucceeded(second, 1));
    EXPECT_TRUE(main().session().linkOpen());
}

}  // namespace
}  // namespace nocta::test
