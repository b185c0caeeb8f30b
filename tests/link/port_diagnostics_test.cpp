// Why a port did not open, and the overview of the ports for the port box's tooltip.
#include "link/port_diagnostics.h"
#include "link/qt_serial_driver.h"
#include "link/serial_link.h"
#include "link/traffic_tap.h"
#include "pseudo_terminal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nocta {
namespace {

using Paths = std::map<QString, QString>;

// One row of the reason table: the device facts and the system's error text go in, the whole
// message for the operator comes out. The name becomes the test's suffix, so it must be unique and
// hold no spaces.
struct ReasonCase {
    const char* name;
    DeviceFacts facts;
    QString systemText;
    QString expected;
};

class OpenFailureReason : public ::testing::TestWithParam<ReasonCase> {};

// The path is the same in each row, so a different message can come only from the facts or the
// system text.
TEST_P(OpenFailureReason, SaysWhatTheOperatorCanDo) {
    const ReasonCase& c = GetParam();
    EXPECT_EQ(describeOpenFailure("/dev/ttyUSB0", c.facts, c.systemText), c.expected);
}

// The facts are weighed before the system text. With the first flag false the device is missing;
// with the second false access is denied, and the third field names the group to join, except that
// root gives way to dialout. With both flags true the text decides: a lock or busy error means
// another program has the port, and an unrecognised text such as "Input/output error" is passed on
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Reasons, OpenFailureReason,
    ::testing::Values(
        ReasonCase{"Missing",
                   {false, false, {}},
                   "No such file or directory",
                   "/dev/ttyUSB0: no such device"},
        ReasonCase{"NoPermission",
                   {true, false, "dialout"},
                   "Permission denied",
                   "/dev/ttyUSB0: permission denied; add your user to the dialout group"},
        ReasonCase{"NoPermissionOtherGroup",
                   {true, false, "uucp"},
                   "Permission denied",
                   "/dev/ttyUSB0: permission denied; add your user to the uucp group"},
        ReasonCase{"NoPermissionRootOwned",
                   {true, false, "root"},
                   "Permission denied",
                   "/dev/ttyUSB0: permission denied; add your user to the dialout group"},
        ReasonCase{"LockFile",
                   {true, true, "dialout"},
                   "Permission error while locking the device",
                   "/dev/ttyUSB0: in use by another program"},
        ReasonCase{"Exclusive",
                   {true, true, "dialout"},
                   "Device or resource busy",
                   "/dev/ttyUSB0: in use by another program"},
        ReasonCase{"Other",
                   {true, true, "dialout"},
                   "Input/output error",
                   "/dev/ttyUSB0: Input/output error"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(OpenFailure, RealDriverNamesAMissingDeviceAndABusyOne) {
    // Nothing is created in this fresh directory, so the path built from it is sure to be missing.
    QTemporaryDir dir;
    const QString missing = dir.filePath("ttyGone");
    QtSerialDriver driver(PortNames(Paths{{QStringLiteral("COM1"), missing}}));
    EXPECT_FALSE(driver.open(QStringLiteral("COM1")));
    EXPECT_EQ(driver.openFailure(), missing + ": no such device");

    test::PseudoTerminal pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    const PortNames names(Paths{{QStringLiteral("COM1"), pty.slavePath()}});
    QtSerialDriver first(names);
    // This driver stays open to the end of the test; that is what makes the later open of the same
    // device fail as busy.
    ASSERT_TRUE(first.open(QStringLiteral("COM1")));
    EXPECT_TRUE(first.openFailure().isEmpty());
    // The link passes the reason on, through the traffic tap too.
    struct Quiet : TrafficObserver {
        // Stays empty until portOpened is reported, then holds the reason given with it.
        QString failure;
        void portOpened(const QString&, bool, const QString& f) override { failure = f; }
        void lineSettings(std::int32_t, bool) override {}
        void purged() override {}
        void wrote(std::span<const std::uint8_t>, int, bool) override {}
        void read(std::span<const std::uint8_t>, int, bool) override {}
        void dropped(std::span<const std::uint8_t>, const SettleWait&, const Settled&) override {}
        void portClosed() override {}
    } observer;
    // The link owns the tap and the tap owns the driver, while the observer is a local declared
    // earlier, so it is destroyed after the link.
    TSerialLink second(
        std::make_unique<TrafficTap>(std::make_unique<QtSerialDriver>(names), observer));
    second.SetPort(QStringLiteral("COM1"));
    second.SetBaudRate(9600);
    second.Open();
    EXPECT_FALSE(second.active());
    // The message names the device path behind COM1, not the port name.
    EXPECT_EQ(second.openFailure(), pty.slavePath() + ": in use by another program");
    EXPECT_EQ(observer.failure, second.openFailure());
}

TEST(PortsOverview, TellsWhatEachNameStandsForAndWhetherItIsThere) {
    test::PseudoTerminal pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    QTemporaryDir dir;
    // COM3 is not in the map, so the overview falls back to the numbered device one below it,
    // /dev/ttyS2.
    const PortNames names(Paths{{QStringLiteral("COM1"), pty.slavePath()},
                                {QStringLiteral("COM2"), dir.filePath("ttyGone")},
                                {QStringLiteral("COM4"), "rfc2217://camserver:4001?gap=300"},
                                {QStringLiteral("COM5"), "tcp://camserver:4001?gap=1"}});
    const QString text = portsOverview(names);
    EXPECT_TRUE(
        text.contains("COM4 = rfc2217://camserver:4001?gap=300 (serial server on the "
                      "network)"))
        << text.toStdString();
    // A gap of 300 is accepted above, but a gap of 1 makes the whole name bad. The match stops
    // after the quoted value, leaving the rest of the explanation free to change.
    EXPECT_TRUE(text.contains("COM5 = tcp://camserver:4001?gap=1 (bad network name: gap \"1\""))
        << text.toStdString();
    EXPECT_TRUE(text.contains("COM1 = " + pty.slavePath() + " (present)")) << text.toStdString();
    EXPECT_TRUE(text.contains("COM2 = " + dir.filePath("ttyGone") + " (missing)"));
    // Whether this device exists depends on the machine, so the match ends at the bracket.
    EXPECT_TRUE(text.contains("COM3 = /dev/ttyS2 ("));
    EXPECT_TRUE(text.contains("Serial devices on this machine:"));
}

TEST(SerialDevices, StableNamesFirstThenTheDevicesThatExistInNumberOrder) {
    QTemporaryDir dev;
    ASSERT_TRUE(dev.isValid());
    ASSERT_TRUE(QDir(dev.path()).mkpath("serial/by-id"));
    for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyUSB0", "ttyACM0", "ttyS0", "tty0"}) {
        QFile f(dev.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link("../../ttyUSB2", dev.filePath("serial/by-id/usb-B-port0")));
    ASSERT_TRUE(QFile::link("../../ttyUSB0", dev.filePath("serial/by-id/usb-A-port0")));
    // A symbolic link can be made without its target, so this succeeds although ttyGone does not
    // exist.
    ASSERT_TRUE(QFile::link("../../ttyGone", dev.filePath("serial/by-id/usb-C-port0")));

    QStringList paths;
    QStringList targets;
    for (const SerialDevice& d : listSerialDevices(dev.path())) {
        paths << QDir(dev.path()).relativeFilePath(d.path);
        // Only the file name is kept, which leaves the temporary directory out of the comparison;
        // an entry without a target gives an empty string.
        targets << (d.target.isEmpty() ? QString() : QFileInfo(d.target).fileName());
    }
    // A ttyS the system knows no port behind is left out, as is a dangling by-id name.
    EXPECT_EQ(paths, (QStringList{"serial/by-id/usb-A-port0", "serial/by-id/usb-B-port0", "ttyUSB0",
                                  "ttyUSB2", "ttyUSB10", "ttyACM0"}));
    // Matches the paths above by position. A device reached through a stable name is still listed
    // under its own name, and ttyUSB2 precedes ttyUSB10, which plain text sorting would reverse.
    EXPECT_EQ(targets, (QStringList{"ttyUSB0", "ttyUSB2", "", "", "", ""}));
}

}  // namespace
}  // namespace nocta
