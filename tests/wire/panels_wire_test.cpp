// The engineering and laser panels opened by their keys on the main window, a control moved,
// and its command at the camera over a pseudo-terminal.
#include "wire/wire_fixture.h"

#include <QCheckBox>
#include <QSlider>
#include <QTest>

namespace nocta::test {
namespace {

class PanelsWire : public WireTest {
protected:
    // Waits until the camera has taken one more command than `before`, then returns the bytes
    // the panel wrote from `from` on.
    Bytes commandAtCamera(camsim::CameraHost& camera, std::size_t before, std::size_t from) {
        EXPECT_TRUE(waitUntil([&] { return camera.accepted().size() > before; }));
        return written(from);
    }
};

TEST_F(PanelsWire, EngineeringRegisterBitReachesTheCamera) {
    auto& camera = startCamera();
    startConnected();
    QTest::keyClick(&main(), Qt::Key_F1, Qt::AltModifier);
    TForm2& panel = *app_.windows().form2;
    ASSERT_TRUE(panel.isVisible());

    const std::size_t from = writes_.size();
    const std::size_t taken = camera.accepted().size();
    panel.findChild<QCheckBox*>("CheckBox24")->click();  // R011 "Bit10"
    EXPECT_EQ(commandAtCamera(camera, taken, from), (Bytes{0x6E, 0x40, 0xAE}));
    EXPECT_EQ(camera.state().regR011, 0x400);
}

TEST_F(PanelsWire, LaserDelayReachesTheCamera) {
    auto& camera = startCamera();
    startConnected();
    QTest::keyClick(&main(), Qt::Key_F3, Qt::AltModifier);
    TForm5& panel = *app_.windows().form5;
    ASSERT_TRUE(panel.isVisible());

    const std::size_t from = writes_.size();
    const std::size_t taken = camera.accepted().size();
    QTest::keyClick(panel.findChild<QSlider*>("TrackBar3"), Qt::Key_Right);  // medium delay 1
    EXPECT_EQ(commandAtCamera(camera, taken, from), (Bytes{0x6A, 0x01, 0x6B}));
    EXPECT_EQ(camera.state().laserDelayMedium, 1);
}

}  // namespace
}  // namespace nocta::test
