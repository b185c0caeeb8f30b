// Commands from the controls to the camera over a pseudo-terminal, through the real driver.
#include "wire/wire_fixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

using namespace std::chrono_literals;

namespace nocta::test {
namespace {

// Tests here set a control, let the event loop run, then compare the bytes recorded in writes_
// with what the camera accepted. Counts and write positions are taken once connected and serve as
// baselines, so the traffic of connecting stays out of the comparison.
class SendCycleWire : public WireTest {
protected:
    QSlider* exposure() { return app_.control<QSlider>("TrackBar6"); }
    // Waits until the camera has taken `count` commands in all.
    bool cameraTook(camsim::CameraHost& camera, std::size_t count) {
        // At least, not exactly: extra commands satisfy the wait too, so a test that needs an
        // exact number must check it afterwards.
        return waitUntil([&] { return camera.accepted().size() >= count; });
    }
};

TEST_F(SendCycleWire, ExposureArrivesPacedAndIsShownInGreen) {
    auto& camera = startCamera();
    startConnected();
    const std::size_t before = writes_.size();
    const std::size_t taken = camera.accepted().size();
    exposure()->setValue(5);
    ASSERT_TRUE(cameraTook(camera, taken + 1));
    EXPECT_EQ(written(before), (Bytes{0xC0, 0x05, 0xC5}));
    EXPECT_EQ(camera.state().exposure, 5);
    // Starts at the command's second byte, so the pause before the first is not measured. Bytes
    // handed over in one write share a time, so sending all three together would give a gap of 0
    // ms and fail.
    for (std::size_t i = before + 1; i < writes_.size(); ++i) {
        EXPECT_GE(writes_[i].at - writes_[i - 1].at, 10ms) << "gap before byte " << i - before;
    }
    EXPECT_EQ(statusText(), "Port $C0+$05+$C5");
    EXPECT_EQ(statusColour(), QColor(0, 128, 0));
}

TEST_F(SendCycleWire, AddressedModeCarriesThePrefixAndTheAddressInTheChecksum) {
    auto& camera = startCamera(QStringLiteral("COM1"), {.address = 5});
    startConnected();
    app_.control<QSpinBox>("SpinEdit1")->setValue(5);
    app_.control<QCheckBox>("CheckBox3")->setChecked(true);
    std::size_t before = writes_.size();
    ASSERT_TRUE(waitUntil([&] { return camera.state().addressedMode; }));
    EXPECT_EQ(written(before), (Bytes{0xE0, 0x01, 0xE1})) << "switched on as a plain command";

    before = writes_.size();
    const std::size_t taken = camera.accepted().size();
    exposure()->setValue(5);
    ASSERT_TRUE(cameraTook(camera, taken + 1));
    // The sum takes in address 5: 0xC0 + 0x05 + 0x05 = 0xCA, against 0xC5 in plain mode. 0x55 and
    // 0x45 are not added, and the status text leaves the prefix out.
    EXPECT_EQ(written(before), (Bytes{0x55, 0x05, 0x45, 0xC0, 0x05, 0xCA}));
    EXPECT_TRUE(camera.accepted().back().prefixed);
    EXPECT_EQ(camera.state().exposure, 5);
    EXPECT_EQ(statusText(), "Port $C0+$05+$CA");
}

TEST_F(SendCycleWire, OnlyThePairPendingAtTheTickGoesOutAndNeverTwice) {
    auto& camera = startCamera();
    startConnected();
    const std::size_t taken = camera.accepted().size();
    for (int p = 1; p <= 7; ++p) {
        exposure()->setValue(p);  // all within one tick: nothing pumps in between
    }
    ASSERT_TRUE(cameraTook(camera, taken + 1));
    // Long enough for two more ticks at 150 ms, so a repeated or queued older value would reach
    // the camera before the exact count is checked.
    pump(400);
    ASSERT_EQ(camera.accepted().size(), taken + 1);
    EXPECT_EQ(camera.accepted().back().code, 0xC0);
    EXPECT_EQ(camera.accepted().back().param, 7);

    // Away and back before the next tick: the pair equals the one sent, so nothing goes out.
    const std::size_t before = writes_.size();
    exposure()->setValue(3);
    exposure()->setValue(7);
    pump(400);
    EXPECT_EQ(writes_.size(), before);
}

TEST_F(SendCycleWire, FreezeButtonAsksForTheNextTickAtOnce) {
    auto& camera = startCamera();
    startConnected();
    const std::size_t taken = camera.accepted().size();
    app_.control<QPushButton>("Button6")->click();
    // Must be read before events are pumped, because the tick itself restores 150.
    EXPECT_EQ(outTimer()->interval(), 1);
    ASSERT_TRUE(cameraTook(camera, taken + 1));
    EXPECT_TRUE(camera.state().frozen);
    EXPECT_EQ(outTimer()->interval(), 150) << "the tick puts the running interval back";
}

TEST_F(SendCycleWire, CommandsWithTheLineGoneAreShownInRed) {
    auto& camera = startCamera();
    startConnected();
    camera.stop();  // the far end goes away: writes fail, the link shuts
    exposure()->setValue(5);
    // The stopped camera can count nothing, so the label is what shows that the tick has run. Its
    // text matches that of a good send; only the colour tells them apart.
    ASSERT_TRUE(waitUntil([&] { return statusText() == "Port $C0+$05+$C5"; }));
    EXPECT_EQ(statusColour(), QColor(255, 0, 0));
    EXPECT_FALSE(main().pending().differsFromSent()) << "counted as handled: nothing repeats";
}

}  // namespace
}  // namespace nocta::test
