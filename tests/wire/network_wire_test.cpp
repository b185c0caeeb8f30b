// The main window on a port that is a serial server on the network: the real ser2net in front of
// the virtual camera's pseudo-terminal, reached as rfc2217:// or tcp:// through [Ports].
#include "support/ser2net_server.h"
#include "wire/wire_fixture.h"

#include "panels/frame_viewer.h"
#include "traffic/traffic_log.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace std::chrono_literals;

namespace nocta::test {
namespace {

class NetworkWire : public WireTest {
protected:
    NetworkWire() { strictCameras_ = false; }

    // A camera behind ser2net, and COM1 pointed at the server.
    camsim::CameraHost& startServedCamera(Ser2netServer::Protocol protocol = Ser2netServer::Rfc2217,
                                          camsim::CameraConfig config = {}) {
        auto& camera = startCamera(QStringLiteral("served"), config);
        EXPECT_TRUE(server_.start(devicePath(QStringLiteral("served")), protocol))
            << server_.error().toStdString();
        ports_[QStringLiteral("COM1")] = server_.url();
        return camera;
    }
    QPushButton* downloadButton() { return app_.control<QPushButton>("Button5"); }
    void pressReadSettings() { app_.control<QPushButton>("Button1")->click(); }
    bool readbackSucceeded(const camsim::CameraHost& camera, int replies) {
        return waitUntil([&] { return camera.stats().settingsReplies >= replies; }) &&
               waitUntil([&] { return statusText() == "Port opened"; });
    }
    Bytes viewerRows() { return imageRows(app_.windows().form3->image()); }
    Bytes fileRows(const QString& name) { return frameFileRows(app_.path(name)); }
    QStringList frameFiles() {
        return QDir(app_.path(QString())).entryList({"Nocta_A*"}, QDir::Files);
    }

    Ser2netServer server_;
    TrafficLog log_;  // outlives the windows, which the fixture closes after the test
};

TEST_F(NetworkWire, ReadbackAndACommandWithItsPausesGoThroughTheServer) {
    auto& camera = startServedCamera();
    auto state = camera.state();
    state.exposure = 7;
    camera.setState(state);
    startConnected();
    EXPECT_EQ(statusText(), "Port opened");
    EXPECT_EQ(app_.control<QSlider>("TrackBar6")->value(), 7);

    const std::size_t before = writes_.size();
    const std::size_t taken = camera.accepted().size();
    app_.control<QSlider>("TrackBar6")->setValue(5);
    ASSERT_TRUE(waitUntil([&] { return camera.accepted().size() > taken; }));
    EXPECT_EQ(written(before), (Bytes{0xC0, 0x05, 0xC5}));
    EXPECT_EQ(camera.state().exposure, 5);
    // Each byte left alone, and the pause after it is the panel's: the server hands the bytes
    // on as they come, but a busy machine may hold it up, so the gaps are not judged at the
    // camera.
    for (std::size_t i = before + 1; i < writes_.size(); ++i) {
        EXPECT_GE(writes_[i].at - writes_[i - 1].at, 10ms) << "gap before byte " << i - before;
    }
    EXPECT_EQ(statusText(), "Port $C0+$05+$C5");
}

// The program's own link, as it starts it, with the traffic log watching.
TEST_F(NetworkWire, ProgramsOwnLinkReachesTheServerAndIsLogged) {
    auto& camera = startServedCamera();
    QFile ini(app_.iniPath());
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Ports]\nCOM1=" + server_.url().toUtf8() + "\n");
    ini.close();
    app_.start({}, &log_);
    ASSERT_TRUE(readbackSucceeded(camera, 1)) << statusText().toStdString();
    QStringList lines;
    for (std::size_t i = 0; i < log_.size(); ++i) {
        lines << log_.line(i);
    }
    EXPECT_EQ(lines.filter("порт COM1 открыт").size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter("ответ настроек").size(), 1) << lines.join('\n').toStdString();
}

TEST_F(NetworkWire, DownloadedFrameEqualsTheCamerasPicture) {
    auto& camera = startServedCamera();
    startConnected();
    downloadButton()->click();
    EXPECT_TRUE(statusText().startsWith(" Speed=")) << statusText().toStdString();
    const Bytes picture = camera.currentPicture();
    EXPECT_EQ(viewerRows(), picture);
    EXPECT_EQ(fileRows("Nocta_A0_1.bmp"), picture);
}

// A raw TCP server passes every byte as it is: the download's answers to each block (0xFF)
// reach the camera single, not doubled as Telnet would send them.
TEST_F(NetworkWire, DownloadedFrameOverRawTcpEqualsTheCamerasPicture) {
    auto& camera = startServedCamera(Ser2netServer::RawTcp);
    startConnected();
    downloadButton()->click();
    EXPECT_TRUE(statusText().startsWith(" Speed=")) << statusText().toStdString();
    EXPECT_EQ(viewerRows(), camera.currentPicture());
    // Byte for byte what the panel wrote (a camera may take a doubled answer for the next one).
    ASSERT_TRUE(waitUntil([&] { return received(camera).size() >= written().size(); }));
    EXPECT_EQ(received(camera), written());
}

// The server goes away while the panel sits idle: the label says so at once, and the port box's
// tooltip says why; nothing waits for the next exchange to find out.
TEST_F(NetworkWire, ConnectionDroppedWhileIdleShowsPortClosedAtOnce) {
    BoxAnswerer boxes;
    startServedCamera();
    startConnected();
    ASSERT_EQ(statusText(), "Port opened");
    server_.stop();
    ASSERT_TRUE(waitUntil([&] { return statusText() == "Port closed"; }))
        << statusText().toStdString();
    EXPECT_EQ(statusColour(), QColor(255, 0, 0));
    EXPECT_FALSE(main().session().linkOpen());
    const QString tip = app_.control<QComboBox>("ComboBox1")->toolTip();
    EXPECT_TRUE(tip.startsWith("Порт закрыт: " + server_.url())) << tip.toStdString();
    EXPECT_TRUE(tip.contains("сервер закрыл соединение")) << tip.toStdString();
    EXPECT_TRUE(boxes.texts.empty()) << "no box for a loss nobody asked about";
}

TEST_F(NetworkWire, SpeedChangeIsFollowedByTheCamerasLine) {
    auto& camera = startServedCamera();
    startConnected();
    choose("ComboBox2", "115200");
    ASSERT_TRUE(waitUntil([&] { return camera.state().baud == 115200; }));
    EXPECT_EQ(camera.lineBaud(), 115200) << "the server set the new speed on the camera's line";
    pressReadSettings();
    EXPECT_TRUE(readbackSucceeded(camera, 2)) << statusText().toStdString();
}

TEST_F(NetworkWire, LoopBackTestPassesThroughTheServer) {
    auto& camera = startServedCamera();
    startConnected();
    QTest::sendKeyEvent(QTest::Click, app_.control<QSlider>("TrackBar6"), Qt::Key_unknown,
                        QStringLiteral("c"), Qt::NoModifier);
    EXPECT_EQ(camera.stats().loopbacks, 3);
    EXPECT_EQ(statusText(), "Test N3 $00 OK ");
}

TEST_F(NetworkWire, ServerThatIsNotThereIsNamedInThePortClosedBox) {
    BoxAnswerer boxes;
    ports_[QStringLiteral("COM1")] =
        QStringLiteral("rfc2217://127.0.0.1:%1").arg(Ser2netServer::freePort());
    startPanel();
    ASSERT_TRUE(waitUntil([&] { return boxes.texts.size() == 1; }));
    EXPECT_EQ(boxes.texts[0], "Port closed");
    EXPECT_TRUE(boxes.details[0].startsWith(ports_[QStringLiteral("COM1")]))
        << boxes.details[0].toStdString();
    EXPECT_TRUE(boxes.details[0].contains("соединение отвергнуто")) << boxes.details[0].toStdString();
    EXPECT_EQ(statusText(), "Port closed");
}

// The port goes away mid-frame, over the network or on a local adapter alike: the download says
// so, keeps nothing, and the next press opens the port again.
TEST_F(NetworkWire, PortLostMidDownloadWritesNothingAndThePanelRecovers) {
    struct Case {
        const char* name;
        bool network;
    };
    for (const Case c : {Case{"the server's connection drops", true},
                         Case{"the local adapter is unplugged", false}}) {
        SCOPED_TRACE(c.name);
        BoxAnswerer boxes;  // a failed open must not hold the test
        ports_.clear();
        camsim::FaultPlan hangUp;
        hangUp.hangUpAfterBlock = 10;
        auto* camera =
            c.network ? &startServedCamera() : &startCamera(QStringLiteral("COM1"), {}, hangUp);
        startConnected();
        // The server goes away once part of the frame is in: the download's pumps run this.
        QTimer killer;
        QObject::connect(&killer, &QTimer::timeout, [&] {
            if (camera->stats().blocksSent >= 10) {
                killer.stop();
                server_.stop();
            }
        });
        if (c.network) {
            killer.start(1);
        }
        downloadButton()->click();
        ASSERT_FALSE(killer.isActive()) << "the download ended before the server was stopped";
        EXPECT_EQ(statusText(), "Port closed");
        EXPECT_EQ(statusColour(), QColor(255, 0, 0));
        EXPECT_EQ(downloadButton()->text(), "Загрузить кадр");
        EXPECT_TRUE(frameFiles().isEmpty()) << "a frame cut off by a lost port is not stored";
        EXPECT_FALSE(main().session().linkOpen());

        if (c.network) {
            ASSERT_TRUE(server_.start(devicePath(QStringLiteral("served"))))
                << server_.error().toStdString();
        } else {
            camera = &startCamera();  // plugged in again, at the same place
        }
        pressReadSettings();
        ASSERT_TRUE(readbackSucceeded(*camera, c.network ? 2 : 1)) << statusText().toStdString();
        downloadButton()->click();
        EXPECT_EQ(fileRows("Nocta_A0_2.bmp"), camera->currentPicture());
        app_.stop();
        server_.stop();
        cameras_.clear();
        QFile::remove(app_.path(QStringLiteral("Nocta_A0_2.bmp")));
    }
}

TEST_F(NetworkWire, RawTcpReadsBackAndSaysTheServersSpeedIsFixed) {
    auto& camera = startServedCamera(Ser2netServer::RawTcp);
    startConnected();
    EXPECT_EQ(statusText(), "Port opened");

    const std::size_t before = writes_.size();
    choose("ComboBox2", "115200");
    EXPECT_EQ(written(before), (Bytes{0xFC, 0x86, 0x82})) << "the camera is still told";
    EXPECT_EQ(statusText(), "Скорость на сервере");
    EXPECT_EQ(statusColour(), QColor(255, 0, 0));
    ASSERT_TRUE(waitUntil([&] { return camera.state().baud == 115200; }))
        << "the camera took "
        << QByteArray(reinterpret_cast<const char*>(received(camera).data()),
                      static_cast<qsizetype>(received(camera).size()))
               .toHex(' ')
               .toStdString();
    EXPECT_EQ(camera.lineBaud(), 9600) << "the server keeps the line at its own speed";
}

}  // namespace
}  // namespace nocta::test
