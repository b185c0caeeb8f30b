// The address group's "Найти все камеры…": a scan with a progress dialog that can be cancelled,
// then the cameras found in a table, where the operator names them and picks the current address.
#include "wire/wire_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressDialog>
#include <QSpinBox>
#include <QTableWidget>

namespace nocta::test {
namespace {

class ScanPanelWire : public WireTest {
protected:
    QAction* scanAction() {
        return app_.control<QGroupBox>("GroupBox4")->findChild<QAction*>("scanAction");
    }
};

TEST_F(ScanPanelWire, CancelledScanTabulatesTheCamerasFoundSoFarAndKeepsTheirNames) {
    auto& camera = startCamera(QStringLiteral("COM1"), {.address = 1, .neighbours = {2}});
    startConnected();
    // A name given before, to this line's camera 1, and one of another line that must survive.
    const QString namesPath = app_.path("Nocta-names.json");
    const QString line = main().portDevice();
    {
        QFile names(namesPath);
        ASSERT_TRUE(names.open(QIODevice::WriteOnly));
        names.write(QJsonDocument(QJsonObject{{"lines",
                                               QJsonObject{
                                                   {line, QJsonObject{{"1", "Ворота"}}},
                                                   {"COM7", QJsonObject{{"2", "Склад"}}},
                                               }}})
                        .toJson());
    }
    // The address group, and its menu, is there once "Адрес" is ticked, which switches the
    // cameras to addressed mode before the scan talks addressed to them.
    app_.control<QCheckBox>("CheckBox3")->setChecked(true);
    ASSERT_TRUE(waitUntil([&] { return camera.state().addressedMode; }));
    QAction* action = scanAction();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), "Найти все камеры…");
    EXPECT_EQ(app_.control<QGroupBox>("GroupBox4")->contextMenuPolicy(), Qt::ActionsContextMenu);

    // Cancels once addresses 0 to 2 are done, names the second camera and picks it.
    std::vector<QStringList> rows;
    QString tooltipWhileShown;
    app_.control<QSpinBox>("SpinEdit1")->setValue(1);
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
        if (auto* found = main().findChild<QDialog*>("scanFound");
            found != nullptr && found->isVisible()) {
            auto* table = found->findChild<QTableWidget*>("scanTable");
            for (int r = 0; r < table->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < table->columnCount(); ++c) {
                    cells << table->item(r, c)->text();
                }
                rows.push_back(cells);
            }
            EXPECT_EQ(table->currentRow(), 0) << "the current address is preselected";
            // Names written after the start show as soon as the table reads the file.
            tooltipWhileShown = app_.control<QGroupBox>("GroupBox4")->toolTip();
            if (table->rowCount() == 2) {
                table->item(1, table->columnCount() - 1)->setText(QStringLiteral("Крыша"));
                table->setCurrentCell(1, 0);
            }
            found->accept();
        }
    });
    operatorHand.start(10);
    action->trigger();

    EXPECT_TRUE(sawProgress);
    const QString night = QStringLiteral("поля OFF, пиксели OFF авто, строки OFF авто");
    EXPECT_EQ(rows, (std::vector<QStringList>{{"1", "Авто", "Авто", "0,45", night, "Ворота"},
                                              {"2", "Авто", "Авто", "0,45", night, ""}}));
    EXPECT_EQ(tooltipWhileShown, "Камера с адресом 1: Ворота");
    EXPECT_EQ(app_.control<QSpinBox>("SpinEdit1")->value(), 2);
    EXPECT_EQ(app_.control<QGroupBox>("GroupBox4")->toolTip(), "Камера с адресом 2: Крыша");
    app_.control<QSpinBox>("SpinEdit1")->setValue(1);
    EXPECT_EQ(app_.control<QGroupBox>("GroupBox4")->toolTip(), "Камера с адресом 1: Ворота");
    QFile names(namesPath);
    ASSERT_TRUE(names.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(names.readAll()).object().value("lines").toObject(),
              (QJsonObject{{line, QJsonObject{{"1", "Ворота"}, {"2", "Крыша"}}},
                           {"COM7", QJsonObject{{"2", "Склад"}}}}));
    EXPECT_TRUE(outTimer()->isActive()) << "the send cycle runs again";
    EXPECT_LT(cameras_.front()->received().size(), 6u * 10u) << "the scan stopped early";
}

}  // namespace
}  // namespace nocta::test
