// TSerialLink on the real QSerialPort driver, against a pseudo-terminal whose master end the
// test plays. The driver opens "COM1", which the port-name map points at a symbolic link to
// the slave side, so a test can swap the device under the same name.
#include "link/link_logging.h"
#include "link/qt_serial_driver.h"
#include "link/serial_link.h"
#include "pseudo_terminal.h"
#include "support/wait.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <ostream>
#include <thread>

namespace nocta {
namespace {

using test::PseudoTerminal;

class LinkPtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // A link of its own in each test directory; the port's lock file is named after the pty
        // behind it, so parallel tests do not lock each other out.
        portPath = dir.filePath(QFileInfo(dir.path()).fileName() + QStringLiteral("-com1"));
        ASSERT_NO_FATAL_FAILURE(plugIn());
        auto owned = std::make_unique<QtSerialDriver>(names());
        driver = owned.get();
        link = std::make_unique<TSerialLink>(std::move(owned));
        link->SetBaudRate(115200);
        link->Open();
        ASSERT_TRUE(link->active()) << "status " << link->status();
    }

    // A fresh pseudo-terminal behind the port's path, as if a device were plugged in.
    void plugIn() {
        pty = std::make_unique<PseudoTerminal>();
        ASSERT_TRUE(pty->ok()) << "no pseudo-terminal: " << pty->error();
        QFile::remove(portPath);
        ASSERT_TRUE(QFile::link(pty->slavePath(), portPath));
    }
    PortNames names() const {
        return PortNames(std::map<QString, QString>{{QStringLiteral("COM1"), portPath}});
    }

    QTemporaryDir dir;
    QString portPath;
    std::unique_ptr<PseudoTerminal> pty;
    QtSerialDriver* driver = nullptr;  // owned by the link
    std::unique_ptr<TSerialLink> link;
};

TEST_F(LinkPtyTest, ASecondOpenOfTheSamePortFails) {
    TSerialLink other(std::make_unique<QtSerialDriver>(names()));
    other.Open();
    EXPECT_FALSE(other.active());
    EXPECT_EQ(other.status(), lsOpenFailed);
    EXPECT_TRUE(link->active());
}

// One device, one program, whatever name each uses for it: the kernel's exclusive flag does not
// stop root, and the port's lock file is named after the path the port is opened by. The refusal
// names the device as the second program spelled it.
TEST_F(LinkPtyTest, ASecondOpenUnderAnotherNameIsRefusedAsBusy) {
    link->Close();
    const QString device = pty->slavePath();
    const QString linkToLink = portPath + QStringLiteral("-again");
    ASSERT_TRUE(QFile::link(portPath, linkToLink));
    const auto named = [](const QString& path) {
        return PortNames(std::map<QString, QString>{{QStringLiteral("COM1"), path}});
    };
    struct Row {
        const char* name;
        QString first;
        QString second;
    };
    for (const Row& row : {Row{"a link, then the device", portPath, device},
                           Row{"the device, then a link", device, portPath},
                           Row{"a link to a link, then the link", linkToLink, portPath}}) {
        SCOPED_TRACE(row.name);
        QtSerialDriver first(named(row.first));
        ASSERT_TRUE(first.open(QStringLiteral("COM1")));
        QtSerialDriver second(named(row.second));
        EXPECT_FALSE(second.open(QStringLiteral("COM1")));
        EXPECT_EQ(second.openFailure(), row.second + QStringLiteral(": in use by another program"));
    }
}

TEST_F(LinkPtyTest, WrittenBytesArriveOnTheFarEnd) {
    // RS-485 mode: the RTS requests fail on a pty, which must not make the write fail.
    const std::array<std::uint8_t, 3> bytes{0xC0, 0x05, 0xC5};
    link->Send(bytes.data(), true, 3);
    EXPECT_EQ(link->status(), lsOK);
    EXPECT_TRUE(link->active());
    EXPECT_EQ(pty->readMaster(3), QByteArray("\xC0\x05\xC5", 3));
}

TEST_F(LinkPtyTest, SpeedsReachTheLine) {
    link->SetBaudRate(921600);
    ASSERT_TRUE(link->active());
    EXPECT_EQ(pty->speed(), speed_t{B921600});
    link->SetBaudRate(115200);
    ASSERT_TRUE(link->active());
    EXPECT_EQ(pty->speed(), speed_t{B115200});
}

struct PtyRead {
    const char* name;
    int arrived;  // of the 9 bytes asked for
    std::int32_t status;
};

void PrintTo(const PtyRead& row, std::ostream* os) {
    *os << row.name;
}

class LinkPtyReadTest : public LinkPtyTest, public ::testing::WithParamInterface<PtyRead> {};

TEST_P(LinkPtyReadTest, EndsWithWhatArrivedInTheBuffer) {
    const PtyRead& c = GetParam();
    const QByteArray line("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9);
    ASSERT_TRUE(pty->writeMaster(line.left(c.arrived)));
    ASSERT_TRUE(pty->waitPendingOnSlave(c.arrived));
    std::array<std::uint8_t, 12> buffer;
    buffer.fill(0xEE);

    link->Receive(buffer.data(), 9);

    EXPECT_EQ(link->status(), c.status);
    EXPECT_TRUE(link->active());
    for (int i = 0; i < 12; ++i) {
        const std::uint8_t expected = i < c.arrived ? static_cast<std::uint8_t>(line[i]) : 0xEE;
        EXPECT_EQ(buffer[i], expected) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Amounts, LinkPtyReadTest,
                         ::testing::Values(PtyRead{"All", 9, lsOK}, PtyRead{"Some", 3, lsShortRead},
                                           PtyRead{"None", 0, lsRxEmpty}),
                         [](const ::testing::TestParamInfo<PtyRead>& row) {
                             return std::string(row.param.name);
                         });

TEST_F(LinkPtyTest, AGapLongerThanTheIntervalEndsTheRead) {
    // A long total time-out, so that only the gap after the second byte can end the read.
    ASSERT_TRUE(link->SetReadTimeout(5000));
    ASSERT_TRUE(pty->writeMaster(QByteArray("\x01\x02", 2)));
    ASSERT_TRUE(pty->waitPendingOnSlave(2));
    // The rest comes well after the 20 ms interval, well before the total time-out.
    std::thread lateSender([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        pty->writeMaster(QByteArray("\x03\x04", 2));
    });
    std::array<std::uint8_t, 4> buffer;
    buffer.fill(0xEE);

    link->Receive(buffer.data(), 4);
    lateSender.join();

    EXPECT_EQ(link->status(), lsShortRead);
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 4>{0x01, 0x02, 0xEE, 0xEE}));
}

TEST_F(LinkPtyTest, AReaderHeldUpWhileBytesKeepComingReadsThemAll) {
    // Bytes every 20 ms against a 200 ms interval: the line never falls quiet, but the reader
    // is held up for half a second in the middle of the read, as a busy machine holds it up.
    ASSERT_TRUE(driver->setTimeouts({.ReadIntervalTimeout = 200,
                                     .ReadTotalTimeoutMultiplier = 0,
                                     .ReadTotalTimeoutConstant = 10000}));
    int takes = 0;
    driver->setAfterTake([&takes] {
        if (++takes == 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    constexpr int kBytes = 60;
    std::thread sender([&] {
        for (int i = 0; i < kBytes; ++i) {
            pty->writeMaster(QByteArray(1, static_cast<char>(i)));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::array<std::uint8_t, kBytes> buffer;
    buffer.fill(0xEE);

    link->Receive(buffer.data(), kBytes);
    sender.join();

    EXPECT_GE(takes, 3) << "the reader was held up";
    EXPECT_EQ(link->status(), lsOK);
    for (int i = 0; i < kBytes; ++i) {
        EXPECT_EQ(buffer[i], i) << "byte " << i;
    }
}

TEST_F(LinkPtyTest, BytesThatArrivedBeforeAPurgeAreNeverRead) {
    ASSERT_TRUE(pty->writeMaster(QByteArray("old", 3)));
    ASSERT_TRUE(pty->waitPendingOnSlave(3));

    const std::uint8_t opener = 0xAA;
    link->PurgeSend(&opener, false, 1);
    ASSERT_EQ(link->status(), lsOK);
    EXPECT_EQ(pty->readMaster(1), QByteArray("\xAA", 1));

    ASSERT_TRUE(pty->writeMaster(QByteArray("\x42\x43", 2)));
    ASSERT_TRUE(pty->waitPendingOnSlave(2));
    std::array<std::uint8_t, 5> buffer;
    buffer.fill(0xEE);
    link->Receive(buffer.data(), 5);

    EXPECT_EQ(link->status(), lsShortRead);
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 5>{0x42, 0x43, 0xEE, 0xEE, 0xEE}));
}

TEST_F(LinkPtyTest, APurgeKeepsWhatWasSentBeforeIt) {
    // An address prefix, then a request's opener with a purge, and nothing read in between:
    // the far end gets all four bytes. It has not read for a while, so the kernel still holds
    // them in the line's own queue, where a flush of the output would drop them.
    const QByteArray unread(6000, 'x');
    link->Send(reinterpret_cast<const std::uint8_t*>(unread.constData()), false,
               static_cast<int>(unread.size()));
    for (const std::uint8_t b : {0x55, 0x05, 0x45}) {
        link->Send(&b, false, 1);
    }
    const std::uint8_t opener = 0xF2;
    link->PurgeSend(&opener, false, 1);
    ASSERT_EQ(link->status(), lsOK);
    EXPECT_EQ(pty->readMaster(static_cast<int>(unread.size()) + 4),
              unread + QByteArray("\x55\x05\x45\xF2", 4));
}

struct HangUp {
    const char* name;
    bool send;
    std::int32_t status;
};

void PrintTo(const HangUp& row, std::ostream* os) {
    *os << row.name;
}

class LinkPtyHangUpTest : public LinkPtyTest, public ::testing::WithParamInterface<HangUp> {
protected:
    void operate() {
        std::array<std::uint8_t, 3> buffer{0xC0, 0x05, 0xC5};
        if (GetParam().send) {
            link->Send(buffer.data(), false, 3);
        } else {
            link->Receive(buffer.data(), 3);
        }
    }
    // The link comes back on the same name once a device is there again.
    void expectReopens() {
        ASSERT_NO_FATAL_FAILURE(plugIn());
        link->Open();
        ASSERT_TRUE(link->active()) << "status " << link->status();
        const std::uint8_t byte = 0x5A;
        link->Send(&byte, false, 1);
        EXPECT_EQ(link->status(), lsOK);
        EXPECT_EQ(pty->readMaster(1), QByteArray("\x5A", 1));
    }
};

TEST_P(LinkPtyHangUpTest, TheNextOperationClosesTheLink) {
    pty->hangUp();
    operate();
    EXPECT_FALSE(link->active());
    EXPECT_EQ(link->status(), GetParam().status);
    expectReopens();
}

TEST_P(LinkPtyHangUpTest, AHangUpWhileIdleIsNoticedAndStopsThePort) {
    pty->hangUp();
    // The event loop runs as it does between the operator's actions. The driver shuts the
    // dead port, whose notifier would otherwise keep the loop busy.
    EXPECT_TRUE(test::waitUntil([this] { return driver->deviceLost() && !driver->isOpen(); }));
    operate();
    EXPECT_FALSE(link->active());
    expectReopens();
}

INSTANTIATE_TEST_SUITE_P(Operations, LinkPtyHangUpTest,
                         ::testing::Values(HangUp{"Send", true, lsWriteFailed},
                                           HangUp{"Receive", false, lsReadFailed}),
                         [](const ::testing::TestParamInfo<HangUp>& row) {
                             return std::string(row.param.name);
                         });

// Messages of the link's logging category while it lives, with the category turned on.
class LinkLogCapture {
public:
    LinkLogCapture() {
        lines().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("nocta.link.debug=true"));
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext& context, const QString& text) {
                if (QByteArray(context.category) == "nocta.link") {
                    lines().push_back(text);
                }
            });
    }
    ~LinkLogCapture() {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
    }
    LinkLogCapture(const LinkLogCapture&) = delete;
    LinkLogCapture& operator=(const LinkLogCapture&) = delete;
    static std::vector<QString>& lines() {
        static std::vector<QString> captured;
        return captured;
    }

private:
    QtMessageHandler previous_ = nullptr;
};

TEST(LinkOpenFailure, LogNamesTheDeviceAndTheSystemsReason) {
    QTemporaryDir dir;
    const struct {
        QString device;
        QString reason;
    } cases[] = {
        {dir.filePath(QStringLiteral("unplugged")), QStringLiteral("No such file or directory")},
        {QStringLiteral("/dev/null"), QString()},  // opens, but is no serial port
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device.toStdString());
        const LinkLogCapture log;
        TSerialLink link(std::make_unique<QtSerialDriver>(
            PortNames(std::map<QString, QString>{{QStringLiteral("COM1"), c.device}})));
        link.setOnError(linkErrorLogger());
        link.SetPort(QStringLiteral("COM1"));
        link.Open();
        EXPECT_FALSE(link.active());
        QString all;
        for (const auto& line : LinkLogCapture::lines()) {
            all += line + QLatin1Char('\n');
        }
        EXPECT_TRUE(all.contains(QStringLiteral("COM1: cannot open ") + c.device + ": "))
            << all.toStdString();
        EXPECT_TRUE(all.contains(c.reason)) << all.toStdString();
    }
}

}  // namespace
}  // namespace nocta
