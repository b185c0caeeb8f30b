// The panel's profiles, speed probe and device dialog against the virtual camera: a profile moves
// the controls one send-cycle tick at a time and every command reaches the camera; the probe
// moves the speed box to the camera's speed without telling the camera anything; the device
// dialog writes one [Ports] key and the port opens the new device at once; a profile applied
// through the panel and through nocta-cli leaves two cameras alike.
#include "config/profile_json.h"
#include "support/full_profile.h"
#include "wire/wire_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <ostream>

namespace nocta::camsim {

// A camera's settings in a failure message, by name.
void PrintTo(const CameraState& s, std::ostream* os) {
    *os << "{exposure " << int{s.exposure} << ", gamma " << static_cast<int>(s.gamma)
        << ", sharpness " << int{s.sharpness} << ", gain " << int{s.gain} << ", black level "
        << int{s.blackLevel} << ", contrast " << s.contrast << ", BLC " << s.blc << ", titles "
        << static_cast<int>(s.titles) << ", video test " << s.videoTest << ", interlace "
        << s.interlace << "/" << s.autoInterlace << ", night " << int{s.nightFields} << " "
        << int{s.nightPixels} << " " << int{s.nightLines} << ", zoom " << s.zoom << ", keys P "
        << s.keyPCount << " T " << s.keyTCount << " Alt+F2 " << s.altF2Count << ", address "
        << int{s.address} << (s.addressedMode ? " addressed" : "") << ", baud " << s.baud
        << ", finds " << s.findCount << "}";
}

}  // namespace nocta::camsim

namespace nocta::test {
namespace {

using Pair = std::pair<int, int>;

std::vector<Pair> commands(const camsim::CameraHost& camera) {
    std::vector<Pair> out;
    for (const auto& frame : camera.accepted()) {
        if (frame.code != 0xF2) {
            out.emplace_back(frame.code, frame.param);
        }
    }
    return out;
}

class ProfilePanelWire : public WireTest {
protected:
    QAction* mainAction(const char* name) { return main().findChild<QAction*>(name); }
    QAction* portAction(const char* name) {
        return app_.control<QGroupBox>("GroupBox3")->findChild<QAction*>(name);
    }

    // Picks `path` in the panel's file dialog named `dialogName` once it shows.
    void answerFileDialog(QTimer& hand, const char* dialogName, const QString& path) {
        QObject::connect(&hand, &QTimer::timeout, [this, dialogName, path] {
            auto* dialog = main().findChild<QFileDialog*>(dialogName);
            if (dialog != nullptr && dialog->isVisible()) {
                dialog->selectFile(path);
                // selectFile leaves a name field that has the focus alone: type the name there.
                if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    name != nullptr && name->text().isEmpty()) {
                    name->setText(QFileInfo(path).fileName());
                }
                static_cast<QDialog*>(dialog)->accept();  // the file dialog's own, by its base
            }
        });
        hand.start(20);
    }

    void writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(ProfilePanelWire, ApplyMovesEachControlInItsOwnTickAndSaveWritesThemBack) {
    auto& camera = startCamera();
    startConnected();
    ASSERT_NE(mainAction("profileApplyAction"), nullptr);
    EXPECT_EQ(mainAction("profileSaveAction")->text(), "Сохранить профиль…");
    EXPECT_EQ(mainAction("profileApplyAction")->text(), "Применить профиль…");

    const QString file = app_.path("night.json");
    writeFile(file, R"({"format": "nocta-profile", "version": 1, "settings": {
        "exposure": 7, "gain": 120, "blackLevel": 40, "gamma": 1, "sharpness": 3,
        "videoTest": true, "contrast": false, "blc": true, "interlacing": true, "titles": "on",
        "nightFields": {"value": 10, "auto": false}, "nightPixels": {"value": 2, "auto": false},
        "nightLines": {"value": 3, "auto": true}}})");
    {
        QTimer hand;
        answerFileDialog(hand, "profileApplyDialog", file);
        mainAction("profileApplyAction")->trigger();
    }
    // Each control as the operator would move it, so code-only commands carry the parameter
    // pending before them, and nothing is overwritten in the single slot.
    const std::vector<Pair> expected{
        {192, 7}, {178, 120}, {180, 40}, {142, 1},  {198, 3}, {244, 3}, {200, 3},
        {128, 1}, {206, 1},   {212, 1},  {144, 10}, {146, 0}, {146, 2}, {148, 0x83},
    };
    ASSERT_TRUE(waitUntil([&] { return commands(camera).size() >= expected.size(); }, 10'000))
        << commands(camera).size();
    pump(400);  // nothing more follows
    EXPECT_EQ(commands(camera), expected);
    const camsim::CameraState s = camera.state();
    EXPECT_EQ(s.exposure, 7);
    EXPECT_EQ(s.gain, 120);
    EXPECT_EQ(s.blackLevel, 40);
    EXPECT_EQ(s.gamma, camsim::Gamma::g1);
    EXPECT_EQ(s.sharpness, 3);
    EXPECT_TRUE(s.videoTest);
    EXPECT_FALSE(s.contrast);
    EXPECT_TRUE(s.blc);
    EXPECT_TRUE(s.interlace);
    EXPECT_EQ(s.titles, camsim::Titles::on);
    EXPECT_EQ(s.nightFields, 10);
    EXPECT_EQ(s.nightPixels, 2);
    EXPECT_EQ(s.nightLines, 0x83);
    EXPECT_EQ(app_.control<QLabel>("Label3")->text(), "+11,2dB") << "labels follow";

    // Saved as the controls stand: the same settings come back.
    const QString saved = app_.path("saved.json");
    {
        QTimer hand;
        answerFileDialog(hand, "profileSaveDialog", saved);
        mainAction("profileSaveAction")->trigger();
    }
    QFile in(saved);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QFile original(file);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(std::get<SettingsProfile>(parseProfile(in.readAll())),
              std::get<SettingsProfile>(parseProfile(original.readAll())));
}

TEST_F(ProfilePanelWire, RefusedProfileSaysWhichKeyAndMovesNothing) {
    auto& camera = startCamera();
    startConnected();
    const QString file = app_.path("bad.json");
    writeFile(file, R"({"format": "nocta-profile", "version": 1,
        "settings": {"exposure": 3, "gain": 400}})");
    BoxAnswerer boxes;
    {
        QTimer hand;
        answerFileDialog(hand, "profileApplyDialog", file);
        mainAction("profileApplyAction")->trigger();
    }
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].contains("«settings.gain»")) << boxes.texts[0].toStdString();
    EXPECT_TRUE(boxes.texts[0].contains("Ничего не отправлено"));
    pump(400);
    EXPECT_TRUE(commands(camera).empty());
    EXPECT_EQ(app_.control<QSlider>("TrackBar6")->value(), 0) << "not even the valid exposure";
}

TEST_F(ProfilePanelWire, ProbeMovesTheSpeedBoxToTheCameraWithoutTellingIt) {
    // The camera moves to 115200 behind the panel's back, as after an interrupted session.
    auto& camera = startCamera();
    startConnected();
    camsim::CameraState s = camera.state();
    s.baud = 115200;
    camera.setState(s);
    app_.control<QPushButton>("Button1")->click();
    EXPECT_EQ(statusText(), "Not Receive");
    QAction* probe = portAction("probeAction");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->text(), "Найти скорость камеры…");
    EXPECT_EQ(app_.control<QGroupBox>("GroupBox3")->contextMenuPolicy(), Qt::ActionsContextMenu);

    const std::size_t before = writes_.size();
    bool sawProgress = false;
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, [&] {
        if (auto* p = main().findChild<QProgressDialog*>("probeProgress"); p && p->isVisible()) {
            sawProgress = true;
        }
    });
    hand.start(5);
    BoxAnswerer boxes;
    probe->trigger();

    EXPECT_TRUE(sawProgress);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].contains("115200")) << boxes.texts[0].toStdString();
    EXPECT_EQ(app_.control<QComboBox>("ComboBox2")->currentText(), "115200");
    EXPECT_EQ(main().portSpeed(), 115200);
    EXPECT_EQ(statusText(), "Port opened") << "the settings read at the new speed";
    EXPECT_TRUE(outTimer()->isActive());
    EXPECT_EQ(camera.stats().speedChanges, 0);
    const Bytes sent = written(before);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0xFC), 0) << "no speed-change request";
}

TEST_F(ProfilePanelWire, DeviceDialogWritesOneKeyAndThePortOpensTheNewDeviceAtOnce) {
    startCamera();
    auto& other = startCamera(QStringLiteral("elsewhere"));
    camsim::CameraState s = other.state();
    s.exposure = 11;
    other.setState(s);
    startConnected();
    EXPECT_EQ(app_.control<QSlider>("TrackBar6")->value(), 0);
    QFile ini(app_.iniPath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray before = ini.readAll();
    ini.close();

    QAction* device = portAction("deviceAction");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->text(), "Устройство для COM1…");
    const QString target = devicePath(QStringLiteral("elsewhere"));
    QTimer hand;
    QObject::connect(&hand, &QTimer::timeout, [&] {
        auto* dialog = main().findChild<QDialog*>("portDeviceDialog");
        if (dialog != nullptr && dialog->isVisible()) {
            auto* edit = dialog->findChild<QLineEdit*>("deviceEdit");
            EXPECT_EQ(edit->text(), devicePath(QStringLiteral("COM1")))
                << "the device it opens now";
            edit->setText(target);
            dialog->accept();
        }
    });
    hand.start(20);
    BoxAnswerer boxes;  // a "Port closed" box would fail the test rather than hold it
    device->trigger();

    ASSERT_TRUE(waitUntil([&] { return app_.control<QSlider>("TrackBar6")->value() == 11; }))
        << "the port reopened on the new device and read its settings";
    EXPECT_TRUE(boxes.texts.empty());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    QByteArray expected = before;
    const QByteArray oldLine = "COM1=" + devicePath(QStringLiteral("COM1")).toUtf8() + "\n";
    ASSERT_TRUE(expected.contains(oldLine));
    expected.replace(oldLine, "COM1=" + target.toUtf8() + "\n");
    EXPECT_EQ(ini.readAll(), expected) << "only that key changed";

    choose("ComboBox1", QStringLiteral("COM2"));
    EXPECT_EQ(device->text(), "Устройство для COM2…");
}

// One profile that sets every setting, applied by the panel to one camera and by nocta-cli to
// another: the two programs must leave the cameras in the same state.
TEST_F(ProfilePanelWire, PanelAndCommandLineApplyAProfileAlike) {
    auto& byPanel = startCamera();
    auto& byCli = startCamera(QStringLiteral("cli"));
    const camsim::CameraState fresh = byCli.state();
    const QString file = app_.path("every.json");
    writeFile(file, profileToJson(fullProfile()));

    QProcess cli;
    cli.setWorkingDirectory(app_.path(QString()));
    cli.start(QStringLiteral(NOCTA_CLI_EXE),
              {"--device", devicePath(QStringLiteral("cli")), "profile", "apply", file});
    ASSERT_TRUE(cli.waitForFinished(60'000));
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    ASSERT_EQ(cli.exitCode(), 0) << out.toStdString() << cli.readAllStandardError().toStdString();
    ASSERT_NE(byCli.state(), fresh) << "the profile changed the camera";

    startConnected();
    {
        QTimer hand;
        answerFileDialog(hand, "profileApplyDialog", file);
        mainAction("profileApplyAction")->trigger();
    }
    // The panel sends one setting a tick; once its camera matches, nothing more may change it.
    EXPECT_TRUE(waitUntil([&] { return byPanel.state() == byCli.state(); }, 10'000));
    pump(400);
    EXPECT_EQ(byPanel.state(), byCli.state());
}

}  // namespace
}  // namespace nocta::test
