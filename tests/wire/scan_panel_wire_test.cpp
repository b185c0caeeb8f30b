// The address group's "Найти все камеры…": a scan with a progress dialog that can be cancelled,
// then the cameras found, one of which becomes the current address.
#include "wire/wire_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QInputDialog>
#include <QProgressDialog>
#include <QSpinBox>

namespace nocta::test {
namespace {

class ScanPanelWire : public WireTest {
protected:
    QAction* scanAction() {
        return app_.control<QGroupBox>("GroupBox4")->findChild<QAction*>("scanAction");
    }
};

TEST_F(ScanPanelWire, CancelledScanOffersTheCamerasFoundSoFar) {
    auto& camera = startCamera(QStringLiteral("COM1"), {.address = 1, .neighbours = {2}});
    startConnected();
    // The address group, and its menu, is there once "Адрес" is ticked, which switches the
    // cameras to addressed mode before the scan talks addressed to them.
    app_.control<QCheckBox>("CheckBox3")->setChecked(true);
    ASSERT_TRUE(waitUntil([&] { return camera.state().addressedMode; }));
    QAction* action = scanAction();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), "Найти все камеры…");
    EXPECT_EQ(app_.control<QGroupBox>("GroupBox4")->contextMenuPolicy(), Qt::ActionsContextMenu);

    // Cancels once addresses 0 to 2 are done, then picks the second camera from the list.
    QStringList offered;
    bool sawProgress = false;
    QTimer operatorHand;
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        if (auto* progress = main().findChild<QProgressDialog*>("scanProgress");
            progress != nullptr && progress->isVisible()) {
            sawProgress = true;
            EXPECT_FALSE(outTimer()->isActive()) << "no command between two requests";
            if (progress->value() >= 3) {
                progress->cancel();
            }
        }
        if (auto* list = main().findChild<QInputDialog*>("scanFound");
            list != nullptr && list->isVisible()) {
            offered = list->comboBoxItems();
            list->setTextValue(QStringLiteral("Адрес 2"));
            list->accept();
        }
    });
    operatorHand.start(10);
    action->trigger();

    EXPECT_TRUE(sawProgress);
    EXPECT_EQ(offered, (QStringList{"Адрес 1", "Адрес 2"}));
    EXPECT_EQ(app_.control<QSpinBox>("SpinEdit1")->value(), 2);
    EXPECT_TRUE(outTimer()->isActive()) << "the send cycle runs again";
    EXPECT_LT(cameras_.front()->received().size(), 6u * 10u) << "the scan stopped early";
}

}  // namespace
}  // namespace nocta::test
