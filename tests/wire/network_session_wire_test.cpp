// The line session, with no window, on ports that are serial servers: the real ser2net in front
// of the virtual camera, servers that are no serial server, and a port name that changes from a
// device to a server between two opens.
#include "link/link_factory.h"
#include "link/network_driver.h"
#include "session/bus_scan.h"
#include "session/frame_download.h"
#include "session/line_session.h"
#include "support/block_answers.h"
#include "support/camera_rig.h"
#include "support/ser2net_server.h"
#include "support/wait.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace nocta::test {
namespace {

class NetworkSession : public ::testing::Test {
protected:
    void startCamera(camsim::CameraConfig config = {}) {
        ASSERT_TRUE(rig_.startCamera(std::move(config))) << rig_.error();
    }

    CameraRig rig_;
    Ser2netServer server_;
    // What COM1 stands for at the next open.
    QString com1_;
    LineSession session_{[this] {
        return createSerialLink([this] {
            return PortNames(std::map<QString, QString>{{QStringLiteral("COM1"), com1_}});
        });
    }};
};

TEST_F(NetworkSession, BusScanFindsBothCamerasOnTheServersLine) {
    startCamera({.address = 3, .neighbours = {7}});
    ASSERT_TRUE(server_.start(rig_.device())) << server_.error().toStdString();
    com1_ = server_.url();
    ASSERT_TRUE(session_.openPort(QStringLiteral("COM1"), 9600));
    // The panel's own wait per address: a server on a busy machine may answer late.
    const ScanOutcome outcome = runBusScan(session_, {0, 9, 100}, {});
    EXPECT_EQ(outcome.end, ScanEnd::Complete);
    std::vector<int> found;
    for (const FoundCamera& c : outcome.found) {
        found.push_back(c.address);
    }
    EXPECT_EQ(found, (std::vector<int>{3, 7}));
    EXPECT_TRUE(outcome.garbled.empty());
}

TEST_F(NetworkSession, PortNameMovedFromTheDeviceToTheServerIsOpenedThere) {
    startCamera();
    com1_ = rig_.device();
    ASSERT_TRUE(session_.openPort(QStringLiteral("COM1"), 9600));
    ASSERT_TRUE(session_.readSettings({}).settings);
    EXPECT_FALSE(session_.link()->speedFixed());
    session_.link()->Close();

    // The same camera, now reached through a raw TCP server: the edit counts at the next open.
    ASSERT_TRUE(server_.start(rig_.device(), Ser2netServer::RawTcp))
        << server_.error().toStdString();
    com1_ = server_.url();
    ASSERT_TRUE(session_.openPort(QStringLiteral("COM1"), 9600));
    EXPECT_TRUE(session_.readSettings({}).settings);
    EXPECT_TRUE(session_.link()->speedFixed());
    EXPECT_EQ(rig_.camera().stats().settingsReplies, 2);
}

// Servers that are not RFC 2217 serial servers, or not there: the open fails in about the time
// allowed, with the reason named.
TEST_F(NetworkSession, OpenFailsWithTheReasonWhenTheServerCannotServe) {
    startCamera();
    // Says nothing at all, as a raw server's device would to a Telnet negotiation.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // A second client while the first holds the server's port, on a camera of its own so that
    // nothing else touches its device.
    const QString busyDevice = rig_.device() + QStringLiteral("-busy");
    std::string error;
    const auto busyCamera = startCameraAt(busyDevice, {}, {}, error);
    ASSERT_TRUE(error.empty()) << error;
    Ser2netServer busy;
    ASSERT_TRUE(busy.start(busyDevice)) << busy.error().toStdString();
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, busy.port());
    ASSERT_TRUE(first.waitForConnected(2000));
    ASSERT_TRUE(waitUntil([&] { return first.bytesAvailable() > 0; }))
        << "ser2net greets its client";

    struct Case {
        const char* name;
        QString device;
        NetworkPortDriver::Failure failure;
        const char* says;
    };
    using F = NetworkPortDriver::Failure;
    const Case cases[] = {
        {"nothing listens", QStringLiteral("rfc2217://127.0.0.1:%1").arg(Ser2netServer::freePort()),
         F::Refused, "connection refused"},
        {"Telnet without the COM port option", QString(), F::NoRfc2217,
         "does not speak RFC 2217: it refused"},
        {"a server that never answers",
         QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.serverPort()), F::NoAnswer,
         "the server does not answer"},
        {"the server's port is busy", QStringLiteral("rfc2217://127.0.0.1:%1").arg(busy.port()),
         F::InUse, "in use by another client"},
        {"raw, the server's port is busy", QStringLiteral("tcp://127.0.0.1:%1").arg(busy.port()),
         F::InUse, "in use by another client"},
        {"not a network port name", QStringLiteral("tcp://camserver"), F::BadName,
         "no port number"},
    };
    Ser2netServer telnetOnly;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString device = c.device;
        if (device.isEmpty()) {
            ASSERT_TRUE(telnetOnly.start(rig_.device(), Ser2netServer::TelnetOnly))
                << telnetOnly.error().toStdString();
            device = QStringLiteral("rfc2217://127.0.0.1:%1").arg(telnetOnly.port());
        }
        auto owned = std::make_unique<NetworkPortDriver>();
        const NetworkPortDriver& driver = *owned;
        TSerialLink link(std::move(owned));
        link.SetPort(device);
        link.SetBaudRate(9600);
        link.Open();
        EXPECT_FALSE(link.active());
        EXPECT_EQ(driver.failure(), c.failure);
        EXPECT_TRUE(link.openFailure().startsWith(device)) << link.openFailure().toStdString();
        EXPECT_TRUE(link.openFailure().contains(QLatin1String(c.says)))
            << link.openFailure().toStdString();
        telnetOnly.stop();
    }
}

// Pauses in the blocks of a frame behind the real ser2net, with the port's gap narrower than the
// pauses: each paused block's rest is waited for over the network too, and the frame is whole.
TEST_F(NetworkSession, PausesInAFrameBehindAServerCostOneResendEach) {
    camsim::CameraConfig config;
    config.baud = 115200;
    camsim::FaultPlan faults;
    faults.pace = true;
    ASSERT_FALSE(camsim::addFault(faults, "stall=5:100,30:1000").has_value());
    ASSERT_TRUE(rig_.startCamera(config, faults)) << rig_.error();
    ASSERT_TRUE(server_.start(rig_.device())) << server_.error().toStdString();
    com1_ = server_.url() + QStringLiteral("?gap=50");
    ASSERT_TRUE(session_.openPort(QStringLiteral("COM1"), 115200));
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(kFrameWidth) * kFrameHeight);
    DownloadHooks hooks;
    hooks.paint = [&frame](int firstRow, std::span<const std::uint8_t, kBlockPixels> pixels) {
        std::copy(pixels.begin(), pixels.end(),
                  frame.begin() + static_cast<std::ptrdiff_t>(firstRow) * kFrameWidth);
    };
    const DownloadOutcome outcome = runFrameDownload(
        session_, [] { return Addressing{}; }, [] { return 0; }, hooks);
    EXPECT_EQ(outcome.end, DownloadEnd::Complete);
    EXPECT_EQ(frame, rig_.camera().currentPicture());
    const std::map<int, int> resends = resendsPerBlock(rig_.camera().received());
    for (const int block : {5, 30}) {
        SCOPED_TRACE(block);
        const int paused = resends.count(block) != 0 ? resends.at(block) : 0;
        EXPECT_GE(paused, 1);
        EXPECT_LE(paused, 2);
    }
}

}  // namespace
}  // namespace nocta::test
