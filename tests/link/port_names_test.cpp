// Port names to device paths.
#include "link/port_names.h"
#include "link/network_port.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace nocta {
namespace {

// Checks PortNames::devicePath row by row, each row giving a name and the path expected for it
// outside Windows. Names in the map yield their mapped value, and names that are neither mapped
// nor a well-formed COM number come back unchanged.
struct NameCase {
    const char* label;
    const char* name;
    const char* path;
};

// gtest finds this by argument-dependent lookup and prints the row's name; its default would dump
// the struct's bytes, which here are pointers.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkPortNamesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(LinkPortNamesTest, MapsNamesToDevicePaths) {
    const PortNames names({{QStringLiteral("COM1"), QStringLiteral("/dev/ttyUSB0")},
                           {QStringLiteral("COM3"), QStringLiteral("/tmp/camsim")},
                           {QStringLiteral("COM4"), QStringLiteral("rfc2217://camserver:4001")}});
    const NameCase& c = GetParam();
#ifdef Q_OS_WIN
    // Only a serial server on the network is looked up; a COM name is opened as it is.
    const QString path = QString::fromUtf8(c.path);
    // So COM4 yields its rfc2217 address, while COM1 stays COM1 despite its entry in the map.
    EXPECT_EQ(names.devicePath(c.name), isNetworkPortName(path) ? path : QString::fromUtf8(c.name));
#else
    EXPECT_EQ(names.devicePath(c.name), QString::fromUtf8(c.path));
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Names, LinkPortNamesTest,
    ::testing::Values(
        NameCase{"Mapped", "COM1", "/dev/ttyUSB0"},
        NameCase{"MappedToAnyPath", "COM3", "/tmp/camsim"},
        NameCase{"MappedToASerialServer", "COM4", "rfc2217://camserver:4001"},
        NameCase{"Unmapped", "COM2", "/dev/ttyS1"}, NameCase{"Unmapped8", "COM8", "/dev/ttyS7"},
        NameCase{"TwoDigits", "COM10", "/dev/ttyS9"}, NameCase{"LowerCase", "com1", "com1"},
        NameCase{"MixedCase", "Com2", "Com2"}, NameCase{"Zero", "COM0", "COM0"},
        NameCase{"LeadingZero", "COM01", "COM01"}, NameCase{"NoNumber", "COM", "COM"},
        NameCase{"TrailingLetter", "COM2x", "COM2x"}, NameCase{"Space", "COM 2", "COM 2"},
        NameCase{"DevicePath", "/dev/pts/4", "/dev/pts/4"}),
    [](const ::testing::TestParamInfo<NameCase>& row) { return std::string(row.param.label); });

#ifndef Q_OS_WIN
// A name that is neither in the map nor a COM name, but names something in the working
// directory, is that path; the map and the COM names go first even then.
TEST(LinkPortNames, ANameThatExistsHereIsTakenAsAPath) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const char* file : {"bench", "COM1", "COM2", "com3", "rfc2217"}) {
        QFile f(QString::fromLatin1(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file;
    }
    ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent/pty"), QStringLiteral("dangling")));
    const PortNames names({{QStringLiteral("COM1"), QStringLiteral("/dev/ttyUSB0")},
                           {QStringLiteral("bench"), QStringLiteral("/dev/ttyUSB1")}});
    const PortNames none;
    struct Case {
        const PortNames& names;
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {none, "bench", "./bench"},
        {names, "bench", "/dev/ttyUSB1"},  // the map first
        {names, "COM1", "/dev/ttyUSB0"},
        {none, "COM2", "/dev/ttyS1"},  // a COM name, though a file has that name
        {none, "com3", "./com3"},      // no COM name: letter case counts
        {none, "dangling", "./dangling"},
        {none, "rfc2217", "./rfc2217"},
        {none, "ttyUSB7", "ttyUSB7"},  // not here: the serial port looks in /dev
        {none, "./bench", "./bench"},
        {none, "rfc2217://camserver:4001", "rfc2217://camserver:4001"},
        {none, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.names.devicePath(QString::fromLatin1(c.name)), QString::fromLatin1(c.path))
            << c.name;
    }
    ASSERT_TRUE(QDir::setCurrent(before));
}
#endif

}  // namespace
}  // namespace nocta
