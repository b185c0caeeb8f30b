// The device dialog's write: one key of [Ports] set, every other byte of Nocta.ini kept.
#include "config/ports_section.h"
#include "config/ini_setup_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nocta {
namespace {

// Checks the write of one port's device by comparing the whole file byte for byte, then reading
// the port back through IniSetupStore, so writer and reader must agree on which line counts.
// Refused writes must give a message and leave the file as it was. A file that does not open
// yields a marker text here, which no expected content equals.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

TEST(PortsSection, SetsOnePortKeepingEveryOtherByte) {
    struct Case {
        const char* name;
        std::optional<QByteArray> before;  // nothing: no file
        const char* device;
        QByteArray after;
    };
    const Case cases[] = {
        {"key there in another letter case, CRLF, comments and other sections kept",
         "; cameras\r\n[ports]\r\ncom1 = /dev/ttyS0  \r\nCOM2=/dev/ttyUSB9\r\n\r\n[Setup]\r\n"
         "Port=COM1\r\nSpeed=9600\r\n",
         "/dev/serial/by-id/usb-FTDI_A50285BI-if00-port0",
         "; cameras\r\n[ports]\r\ncom1 = /dev/serial/by-id/usb-FTDI_A50285BI-if00-port0  \r\n"
         "COM2=/dev/ttyUSB9\r\n\r\n[Setup]\r\nPort=COM1\r\nSpeed=9600\r\n"},
        {"first of duplicated keys, as reading takes it",
         "[Ports]\nCOM1=/dev/first\nCOM1=/dev/second\n", "/dev/ttyACM0",
         "[Ports]\nCOM1=/dev/ttyACM0\nCOM1=/dev/second\n"},
        {"key added to the section", "[Ports]\nCOM2=/dev/ttyUSB1\n[Setup]\nPort=COM1\n",
         "  rfc2217://10.0.0.7:4001  ",
         "[Ports]\nCOM2=/dev/ttyUSB1\nCOM1=rfc2217://10.0.0.7:4001\n[Setup]\nPort=COM1\n"},
        {"section added", "[Setup]\nPort=COM1\n", "/dev/ttyUSB0",
         "[Setup]\nPort=COM1\n[Ports]\nCOM1=/dev/ttyUSB0\n"},
        {"no file yet", std::nullopt, "/dev/ttyUSB0", "[Ports]\nCOM1=/dev/ttyUSB0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("Nocta.ini");
        // The QFile lives only in this block, so its bytes are on disk before savePortDevice reads
        // the path.
        if (c.before) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.before);
        }
        QString error;
        EXPECT_TRUE(savePortDevice(path, QStringLiteral("COM1"), c.device, error))
            << error.toStdString();
        EXPECT_EQ(contents(path), c.after);
        // A fresh store, with no load called first, has to find the device in the file.
        EXPECT_EQ(IniSetupStore(path).portNames().devicePath(QStringLiteral("COM1")),
                  QString::fromLatin1(c.device).trimmed())
            << "the open reads what was written";
    }
}

TEST(PortsSection, RefusesWithoutTouchingTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Nocta.ini");
    const QByteArray before = "[Ports]\nCOM1=/dev/ttyUSB0\n";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    QString error;
    // Three spaces trim to nothing, and an empty device is refused.
    EXPECT_FALSE(savePortDevice(path, QStringLiteral("COM1"), QStringLiteral("   "), error));
    EXPECT_FALSE(error.isEmpty());
    // Written as given, the line feed would end the COM1 line and turn "[Setup]" into a section
    // header of its own.
    EXPECT_FALSE(
        savePortDevice(path, QStringLiteral("COM1"), QStringLiteral("/dev/a\n[Setup]"), error));
    // A carriage return alone ends the line too in a file of CR line ends.
    EXPECT_FALSE(
        savePortDevice(path, QStringLiteral("COM1"), QStringLiteral("/dev/a\r[Setup]"), error));
    EXPECT_EQ(contents(path), before);

    // A Nocta.ini that could not be read at start is never written over.
    const QString blocked = dir.filePath("blocked");
    // A directory in the file's place cannot be read as a file even by root, whom permission bits
    // would not stop.
    ASSERT_TRUE(QDir().mkdir(blocked));
    IniSetupStore store(blocked);
    TSetup setup;
    EXPECT_FALSE(store.load(setup, error));
    // Cleared so that the load's message cannot count as the save's.
    error.clear();
    EXPECT_FALSE(store.savePortDevice(QStringLiteral("COM1"), QStringLiteral("/dev/x"), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(blocked).isDir());
}

}  // namespace
}  // namespace nocta
