// The address group's "Найти все камеры…": a scan with a progress dialog that can be cancelled,
// then the cameras found in a table, where the operator names them and picks the current address.
#include "wire/wire_fixture.h"

#include "support/file_bytes.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>

namespace nocta::test {
namespace {

// Runs the address group's camera scan through the real panel, with one virtual camera host
// answering for two addresses on a single pseudo-terminal. Triggering the scan action does not
// return until its dialogs are done, so each test first starts a timer whose handler plays the
// operator: it finds the dialogs by object name and answers whichever is visible. The handler also
// records what it saw in locals, which the test compares afterwards with the controls, the files
// on disk and the bytes the fixture logged. The scan needs addressed mode, so every test ticks
// CheckBox3 and waits for the camera before scanning.
class ScanPanelWire : public WireTest {
protected:
    // The addresses' dialog that comes first, when it is up: the operator takes what it shows.
    bool acceptRange() {
        // A dialog already answered may still be found as a child, so visibility decides too.
        // Returning true tells the timer handler that this tick has been used.
        auto* range = main().findChild<QDialog*>("scanRange");
        if (range == nullptr || !range->isVisible()) {
            return false;
        }
        range->accept();
        return true;
    }

    // Looked up under GroupBox4 rather than the whole window, so the action must belong to that
    // group. The result is null if it does not, which the first test checks before using it.
    QAction* scanAction() {
        return app_.control<QGroupBox>("GroupBox4")->findChild<QAction*>("scanAction");
    }

    // What the controls show of a camera's settings: each control's value and its label, and the
    // buttons and boxes checked.
    std::string shownSettings() {
        // The label goes in last because its text may hold a percent sign, as "+25%" does, and a
        // later arg() would search that text for place markers.
        const auto slider = [this](const char* name, const char* label) {
            return QStringLiteral("%1 %2 %3")
                .arg(QLatin1String(name))
                .arg(app_.control<QSlider>(name)->value())
                .arg(app_.control<QLabel>(label)->text());
        };
        QStringList shown{slider("TrackBar6", "Label10"), slider("TrackBar7", "Label11"),
                          slider("TrackBar1", "Label3"),  slider("TrackBar9", "Label13"),
                          slider("TrackBar3", "Label1"),  slider("TrackBar4", "Label2")};
        // Only checked buttons leave their name, so an unchecked one shows as an absence. The
        // order of these lists is the order the expected strings must follow.
        for (const char* name : {"RadioButton2", "RadioButton8", "RadioButton1", "RadioButton5",
                                 "RadioButton3", "RadioButton4"}) {
            if (app_.control<QRadioButton>(name)->isChecked()) {
                shown << QLatin1String(name);
            }
        }
        for (const char* name :
             {"CheckBox23", "CheckBox24", "CheckBox2", "CheckBox5", "CheckBox6"}) {
            if (app_.control<QCheckBox>(name)->isChecked()) {
                shown << QLatin1String(name);
            }
        }
        return shown.join(QStringLiteral("; ")).toStdString();
    }
};

// One scan is followed from the menu to the names file: it is cancelled after both cameras have
// answered, the second is named and picked, and the address box, tooltip and saved JSON must all
// agree with that.
TEST_F(ScanPanelWire, CancelledScanTabulatesTheCamerasFoundSoFarAndKeepsTheirNames) {
    auto& camera = startCamera(QStringLiteral("COM1"), {.address = 1, .neighbours = {2}});
    startConnected();
    // A name given before, to this line's camera 1, and one of another line that must survive.
    const QString namesPath = app_.path("Nocta-names.json");
    // Names are stored under the line's device, so the key is taken from the panel itself. The
    // same key is expected again when the file is read back at the end.
    const QString line = main().portDevice();
    {
        // The inner block destroys the file object, which flushes and closes it before the panel
        // reads the names.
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
    // The tick box changes at once, but the command still has to travel to the camera, so its own
    // state is what is waited for.
    ASSERT_TRUE(waitUntil([&] { return camera.state().addressedMode; }));
    QAction* action = scanAction();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), "Найти все камеры…");
    EXPECT_EQ(app_.control<QGroupBox>("GroupBox4")->contextMenuPolicy(), Qt::ActionsContextMenu);

    // Cancels once addresses 0 to 2 are done, names the second camera and picks it.
    std::vector<QStringList> rows;
    QString tooltipWhileShown;
    // Address 1 is the first camera found, which is why row 0 must be preselected and the tooltip
    // must name "Ворота".
    app_.control<QSpinBox>("SpinEdit1")->setValue(1);
    bool sawProgress = false;
    QTimer operatorHand;
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        if (acceptRange()) {
            return;
        }
        if (auto* progress = main().findChild<QProgressDialog*>("scanProgress");
            progress != nullptr && progress->isVisible()) {
            sawProgress = true;
            EXPECT_FALSE(outTimer()->isActive()) << "no command between two requests";
            // The range starts at 0, so a value of 3 means that 0, 1 and 2 are done and both
            // cameras have been heard.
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
                // The cells are copied before the edit below, so camera 2 is recorded with its
                // name still empty.
                rows.push_back(cells);
            }
            EXPECT_EQ(table->currentRow(), 0) << "the current address is preselected";
            // Names written after the start show as soon as the table reads the file.
            tooltipWhileShown = app_.control<QGroupBox>("GroupBox4")->toolTip();
            // With any other number of rows item(1, ...) could be null. The edit is then skipped
            // and the comparison of rows after the scan reports the failure.
            if (table->rowCount() == 2) {
                table->item(1, table->columnCount() - 1)->setText(QStringLiteral("Крыша"));
                // Accepting takes the current row, so moving it to row 1 is what turns the address
                // box from 1 to 2.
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
    // Parsed objects are compared, so key order and layout do not matter. Camera 1's old name,
    // camera 2's new one and the COM7 entry must all be there.
    EXPECT_EQ(QJsonDocument::fromJson(names.readAll()).object().value("lines").toObject(),
              (QJsonObject{{line, QJsonObject{{"1", "Ворота"}, {"2", "Крыша"}}},
                           {"COM7", QJsonObject{{"2", "Склад"}}}}));
    EXPECT_TRUE(outTimer()->isActive()) << "the send cycle runs again";
    // The limit is 60 bytes for everything received, start-up included. A full scan would need 256
    // prefixes of 3 bytes, 768 bytes before any request.
    EXPECT_LT(cameras_.front()->received().size(), 6u * 10u) << "the scan stopped early";
}

// The scan asks the addresses "с" one "по" another, 0 to 255 unless chosen; Nocta.ini remembers a
// choice, and only a choice: a range taken as shown leaves the file as it was.
TEST_F(ScanPanelWire, AsksTheRangeChosenAndRemembersOnlyAChange) {
    auto& camera = startCamera(QStringLiteral("COM1"), {.address = 4, .neighbours = {7}});
    startConnected();
    app_.control<QCheckBox>("CheckBox3")->setChecked(true);
    ASSERT_TRUE(waitUntil([&] { return camera.state().addressedMode; }));
    // The comment line and the CRLF endings are there for the byte-for-byte comparison: rewriting
    // the file in another form would fail it, even with the same keys.
    const QByteArray setup = "; notes\r\n[Setup]\r\nPort=COM1\r\nSpeed=9600\r\nRS485=0\r\n";
    struct Case {
        const char* name;
        QByteArray scanKeys;  // in [Setup] before the scan
        int shownFrom, shownTo;
        int from, to;  // what the operator leaves in the dialog; -1: "Отмена"
        QByteArray keysAfter;
        std::vector<int> found;
    };
    // Each case writes its own file, so none depends on the one before. An unusable pair is
    // dropped whole: with ScanFrom=3 and ScanTo=300 the dialog shows 0 to 255, not 3 to 255, and
    // the bad keys stay on disk.
    const Case cases[] = {
        {"nothing chosen yet, taken as shown", "", 0, 255, 0, 255, "", {4}},
        {"a range chosen", "", 0, 255, 3, 5, "ScanFrom=3\r\nScanTo=5\r\n", {4}},
        {"the choice comes back, taken as shown",
         "ScanFrom=3\r\nScanTo=5\r\n",
         3,
         5,
         3,
         5,
         "ScanFrom=3\r\nScanTo=5\r\n",
         {4}},
        {"one address",
         "ScanFrom=3\r\nScanTo=5\r\n",
         3,
         5,
         7,
         7,
         "ScanFrom=7\r\nScanTo=7\r\n",
         {7}},
        {"cancelled", "ScanFrom=3\r\nScanTo=5\r\n", 3, 5, -1, -1, "ScanFrom=3\r\nScanTo=5\r\n", {}},
        {"past 255",
         "ScanFrom=3\r\nScanTo=300\r\n",
         0,
         255,
         0,
         255,
         "ScanFrom=3\r\nScanTo=300\r\n",
         {4}},
        {"backwards",
         "ScanFrom=9\r\nScanTo=2\r\n",
         0,
         255,
         0,
         255,
         "ScanFrom=9\r\nScanTo=2\r\n",
         {4}},
        {"not a number",
         "ScanFrom=x\r\nScanTo=5\r\n",
         0,
         255,
         0,
         255,
         "ScanFrom=x\r\nScanTo=5\r\n",
         {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The panel is already running when the file changes, so the values shown prove that it
        // reads the keys anew for each scan.
        ASSERT_TRUE(putFile(app_.iniPath(), setup + c.scanKeys));
        std::vector<int> shown;
        // Stays -1 if no tick catches the progress dialog, as may happen with a short range; the
        // count is then not judged.
        int steps = -1;
        std::vector<int> found;
        QTimer operatorHand;
        QObject::connect(&operatorHand, &QTimer::timeout, [&] {
            if (auto* range = main().findChild<QDialog*>("scanRange");
                range != nullptr && range->isVisible()) {
                auto* from = range->findChild<QSpinBox*>("scanFrom");
                auto* to = range->findChild<QSpinBox*>("scanTo");
                shown = {from->value(), to->value()};
                if (c.from < 0) {
                    range->reject();
                    return;
                }
                // The upper end goes first so that the range is not backwards in between: 3 to 5
                // becomes 3 to 7, then 7 to 7. The other order would pass through 7 to 5.
                to->setValue(c.to);
                from->setValue(c.from);
                range->accept();
            }
            if (auto* progress = main().findChild<QProgressDialog*>("scanProgress");
                progress != nullptr && progress->isVisible()) {
                steps = progress->maximum();
                // All 256 addresses take half a minute: the first few tell the range.
                if (c.to - c.from > 10 && progress->value() >= 6) {
                    progress->cancel();
                }
            }
            if (auto* table = main().findChild<QTableWidget*>("scanTable");
                table != nullptr && table->isVisible()) {
                for (int r = 0; r < table->rowCount(); ++r) {
                    found.push_back(table->item(r, 0)->text().toInt());
                }
                // Closing the window picks no camera, and it keeps the next tick from adding the
                // same rows again.
                table->window()->close();
            }
        });
        operatorHand.start(10);
        const std::size_t from = writes_.size();
        scanAction()->trigger();
        operatorHand.stop();
        EXPECT_EQ(shown, (std::vector<int>{c.shownFrom, c.shownTo}));
        EXPECT_EQ(fileBytes(app_.iniPath()), setup + c.keysAfter);
        EXPECT_EQ(found, c.found);
        if (c.from < 0) {
            EXPECT_EQ(written(from), Bytes{}) << "nothing asked";
            continue;
        }
        if (steps >= 0) {
            EXPECT_EQ(steps, c.to - c.from + 1);
        }
        // The addresses asked, by their prefixes (55, address, address + 0x40), in order.
        const Bytes sent = written(from);
        std::vector<int> asked;
        // Address 5 is sent as 55 05 45, and address 200 as 55 C8 08 because the sum wraps at 256.
        // A match skips its whole prefix, so address 0x55 (55 55 95) is not read twice; other
        // bytes are passed one at a time. Writing the bound as i + 2 also copes with an empty
        // list, where size() - 2 would wrap.
        for (std::size_t i = 0; i + 2 < sent.size(); ++i) {
            if (sent[i] == 0x55 && sent[i + 2] == ((sent[i + 1] + 0x40) & 0xFF)) {
                asked.push_back(sent[i + 1]);
                i += 2;
            }
        }
        // front() and back() below need at least one element.
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.front(), c.from);
        EXPECT_LE(asked.back(), c.to);
        // A cancelled scan can be judged only by its ends. A short one must have asked every
        // address once, in order, with no gaps or repeats.
        if (c.to - c.from <= 10) {
            std::vector<int> all;
            for (int a = c.from; a <= c.to; ++a) {
                all.push_back(a);
            }
            EXPECT_EQ(asked, all);
        }
    }
}

// "Выбрать" shows the chosen camera as the scan read it, so the address and the values beside it
// are one camera's; nothing more goes on the line for it.
TEST_F(ScanPanelWire, ChoosingACameraShowsTheSettingsTheScanReadAndSendsNothing) {
    auto& line = startCamera(QStringLiteral("COM1"), {.address = 1, .neighbours = {2}});
    // Camera 1 set apart from camera 2, which keeps a fresh camera's settings.
    camsim::CameraState first = line.state();
    first.exposure = 5;
    first.gamma = camsim::Gamma::g07;
    first.sharpness = 2;
    first.gain = 100;
    first.contrast = false;
    first.blc = true;
    first.titles = camsim::Titles::off;
    // The top bit is the automatic flag and the rest the slider position: 0x83 gives TrackBar9 at
    // 3 with CheckBox2 ticked, while 0x02 and 0x01 below leave CheckBox5 and CheckBox6 clear.
    first.nightFields = 0x83;
    first.nightPixels = 0x02;
    first.nightLines = 0x01;
    line.setState(first);
    const auto joined = [](const QStringList& shown) {
        return shown.join(QStringLiteral("; ")).toStdString();
    };
    const std::string firstShown =
        joined({"TrackBar6 5 500 Mkc", "TrackBar7 2 +25%", "TrackBar1 100 +9,4dB",
                "TrackBar9 3 x 8", "TrackBar3 2 x 3", "TrackBar4 1 x 2", "RadioButton8",
                "RadioButton4", "CheckBox24", "CheckBox2"});
    const std::string secondShown =
        joined({"TrackBar6 0 Авто", "TrackBar7 6 +75%", "TrackBar1 9 Авто", "TrackBar9 0 OFF",
                "TrackBar3 0 OFF", "TrackBar4 0 OFF", "RadioButton2", "RadioButton5", "CheckBox23",
                "CheckBox5", "CheckBox6"});
    startConnected();
    app_.control<QSpinBox>("SpinEdit1")->setValue(1);
    app_.control<QCheckBox>("CheckBox3")->setChecked(true);
    ASSERT_TRUE(waitUntil([&] { return line.state().addressedMode; }));
    ASSERT_EQ(shownSettings(), firstShown) << "the start-up readback shows camera 1";

    struct Pick {
        int address;
        // A reference, so the strings it is bound to must outlive the loop, as the two locals
        // above do.
        const std::string& shown;
    };
    // Camera 2 while the controls show camera 1, then back.
    for (const Pick& pick : {Pick{2, secondShown}, Pick{1, firstShown}}) {
        SCOPED_TRACE(pick.address);
        std::size_t receivedAtPick = 0;
        std::size_t writtenAtPick = 0;
        QTimer operatorHand;
        QObject::connect(&operatorHand, &QTimer::timeout, [&] {
            if (acceptRange()) {
                return;
            }
            if (auto* progress = main().findChild<QProgressDialog*>("scanProgress");
                progress != nullptr && progress->isVisible() && progress->value() >= 3) {
                progress->cancel();
            }
            auto* found = main().findChild<QDialog*>("scanFound");
            if (found == nullptr || !found->isVisible()) {
                return;
            }
            auto* table = found->findChild<QTableWidget*>("scanTable");
            for (int r = 0; r < table->rowCount(); ++r) {
                // The row is found by its address text, so the test does not rely on the order of
                // the table.
                if (table->item(r, 0)->text() == QString::number(pick.address)) {
                    table->setCurrentCell(r, 0);
                }
            }
            // Both counts are taken just before the click, so the scan's own traffic is left out
            // and whatever the pick itself causes is counted.
            receivedAtPick = line.received().size();
            writtenAtPick = writes_.size();
            for (auto* button : found->findChildren<QPushButton*>()) {
                if (button->text() == "Выбрать") {
                    button->click();
                }
            }
        });
        operatorHand.start(10);
        scanAction()->trigger();
        // Stopped before the pump below, whose event loop would otherwise keep running the
        // handler.
        operatorHand.stop();

        // The camera has received bytes by the time the table shows, so zero can only mean that
        // the handler never got that far.
        ASSERT_NE(receivedAtPick, 0u) << "the table came up";
        EXPECT_EQ(app_.control<QSpinBox>("SpinEdit1")->value(), pick.address);
        EXPECT_EQ(shownSettings(), pick.shown);
        // A command caused by moving the controls would wait for the send cycle, so checking right
        // after the pick could miss it.
        pump(400);  // two ticks of the send cycle
        EXPECT_EQ(writes_.size(), writtenAtPick) << "nothing written after the pick";
        EXPECT_EQ(line.received().size(), receivedAtPick) << "nothing reached the cameras";
        EXPECT_FALSE(main().pending().differsFromSent());
    }
}

}  // namespace
}  // namespace nocta::test
