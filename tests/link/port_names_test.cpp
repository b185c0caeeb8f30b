// Port names to device paths.
#include "link/port_names.h"
#include "link/network_port.h"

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

// Unmapped numbers shift down by one, so COM8 gives /dev/ttyS7; COM0 and COM01 do not count as
// port numbers and pass through.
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

}  // namespace
}  // namespace nocta
