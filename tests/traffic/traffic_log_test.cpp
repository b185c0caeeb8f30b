// The traffic log's dates, its file's header lines, what it refuses to write to, and the
// direction and kind each line is filed under.
#include "traffic/traffic_log.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <future>
#include <vector>

namespace nocta {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The date and the seconds (9) are fixed; the offset is in seconds east of UTC, negative to the
// west.
QDateTime at(int hour, int minute, int ms, int offsetSeconds) {
    return {QDate(2024, 3, 5), QTime(hour, minute, 9, ms), Qt::OffsetFromUTC, offsetSeconds};
}

TEST(TrafficTime, IsoWithMillisecondsAndTheOffsetAlwaysAsHoursAndMinutes) {
    struct Case {
        QDateTime time;
        const char* text;
    };
    // The corners of the format: milliseconds padded to three digits (7 is .007), a zero offset
    // written +00:00 rather than Z, and offsets that are not whole hours. For -(9 x 3600 + 30 x
    // 60) = -34200 seconds the sign stands once, before both hours and minutes: -09:30.
    const Case cases[] = {
        {at(21, 7, 42, 3 * 3600), "2024-03-05T21:07:09.042+03:00"},
        {at(0, 0, 7, 0), "2024-03-05T00:00:09.007+00:00"},
        {at(23, 59, 999, -(9 * 3600 + 30 * 60)), "2024-03-05T23:59:09.999-09:30"},
        {at(12, 30, 0, 5 * 3600 + 45 * 60), "2024-03-05T12:30:09.000+05:45"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isoTimeWithOffset(c.time).toStdString(), c.text);
    }
}

// The log's own clock: the local time, with the local offset, read once a second.
TEST(TrafficTime, TheLogsClockIsTheLocalTimeWithItsOffset) {
    // Kept so that the end of the test can put it back. A null array means the variable was not
    // set, which is not the same as set to nothing.
    const QByteArray zone = qgetenv("TZ");
    // POSIX zone strings count westwards: NPT-5:45 is five hours 45 minutes ahead of UTC, and
    // NST3:30 is three and a half behind.
    for (const char* tz : {"UTC0", "NPT-5:45", "NST3:30"}) {
        // Changing the variable is not enough: tzset() makes the C library read it again. The
        // clock is built after both, so it starts in the new zone.
        qputenv("TZ", tz);
        ::tzset();
        LocalClock clock;
        // The clock's text must lie between two readings of the system's time. Comparing strings
        // works here because the format has a fixed width, runs from year to millisecond and has
        // the same offset in all three.
        const QString before = isoTimeWithOffset(QDateTime::currentDateTime());
        const QString now = clock.now();
        const QString after = isoTimeWithOffset(QDateTime::currentDateTime());
        EXPECT_GE(now, before) << tz;
        EXPECT_LE(now, after) << tz;
        EXPECT_EQ(now.size(), before.size()) << tz;
        EXPECT_EQ(now.right(6).toStdString(), before.right(6).toStdString()) << tz;
    }
    // The loop ends with NST3:30 still in force, so a new clock shows that offset.
    EXPECT_TRUE(LocalClock().now().endsWith("-03:30"));
    zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
    ::tzset();
}

QList<QByteArray> fileLines(const QString& path) {
    QFile file(path);
    // EXPECT rather than ASSERT, as GoogleTest's fatal checks need a function that returns void.
    // If the open fails, the list comes back empty and the caller's check of the size fails too.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = file.readAll().split('\n');
    // Text that ends in a newline splits into one empty piece too many; without this each count of
    // lines would be one higher.
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

TEST(TrafficFile, EachRunAppendsItsHeaderWithVersionDatePortDeviceAndSpeed) {
    QTemporaryDir dir;
    const QString path = dir.filePath("traffic.txt");
    QString error;
    for (const auto& [port, device, speed] :
         {TrafficLineInfo{"COM1", "/dev/ttyUSB0", 9600},
          TrafficLineInfo{"COM2", "/dev/serial/by-id/usb-FTDI", 115200}}) {
        TrafficLog run(
            10, [] { return std::int64_t{5}; },
            [] { return isoTimeWithOffset(at(22, 1, 500, 7200)); });
        // Set before the copy starts, because the header names the port, device and speed.
        run.setLineInfo([&] { return TrafficLineInfo{port, device, speed}; });
        ASSERT_TRUE(run.copyToFile(path, error)) << error.toStdString();
        // The log is destroyed at the end of each turn, so the second run opens a file the first
        // has finished with and must add to it, not replace it.
        run.note(QStringLiteral("a note"));
    }
    const QList<QByteArray> lines = fileLines(path);
    // Two runs, each a header and a note.
    ASSERT_EQ(lines.size(), 4);
    // NOCTA_TEST_VERSION is a string literal from the build, joined to its neighbours by the
    // compiler.
    EXPECT_EQ(lines[0].toStdString(),
              "# Nocta " NOCTA_TEST_VERSION
              "  2024-03-05T22:01:09.500+02:00  port COM1  device /dev/ttyUSB0  speed 9600");
    // The counter stands right-aligned before the direction, which is "--" for a note.
    EXPECT_TRUE(lines[1].startsWith("2024-03-05T22:01:09.500+02:00          5  --  "));
    EXPECT_TRUE(lines[1].endsWith("  a note"));
    EXPECT_EQ(lines[2].toStdString(), "# Nocta " NOCTA_TEST_VERSION
                                      "  2024-03-05T22:01:09.500+02:00  port COM2  "
                                      "device /dev/serial/by-id/usb-FTDI  speed 115200");
}

TEST(TrafficFile, StopsAndStartsAgainWithAHeader) {
    QTemporaryDir dir;
    const QString path = dir.filePath("traffic.txt");
    TrafficLog log;
    QString error;
    ASSERT_TRUE(log.copyToFile(path, error));
    EXPECT_TRUE(log.copyingToFile());
    EXPECT_EQ(log.filePath(), path);
    log.note(QStringLiteral("kept"));
    log.stopFileCopy();
    EXPECT_FALSE(log.copyingToFile());
    // Written between the two copies, so it reaches the ring but not the file.
    log.note(QStringLiteral("not in the file"));
    ASSERT_TRUE(log.copyToFile(path, error));
    log.note(QStringLiteral("kept again"));
    const QList<QByteArray> lines = fileLines(path);
    // Starting again on the same path appends: a header and a note from each copy.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith("# Nocta"));
    EXPECT_TRUE(lines[1].endsWith("kept"));
    EXPECT_TRUE(lines[2].startsWith("# Nocta"));
    EXPECT_TRUE(lines[3].endsWith("kept again"));
    EXPECT_EQ(log.size(), 3u);  // the log in memory holds every line, and no header
}

// Opens the read end of a FIFO without waiting, which lets a writer held in its open go on.
int openReader(const QString& fifo) {
    // With O_NONBLOCK, opening a FIFO for reading returns at once even with no writer.
    return ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
}

TEST(TrafficFile, RefusesAnythingButARegularFileAtOnceAndGoesOn) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        QString path;
        const char* says;
    };
    const Case cases[] = {
        {fifo, "is a named pipe, not a regular file"},  // no reader: an open would wait for one
        {dir.path(), "is a folder, not a regular file"},
        {QStringLiteral("/dev/null"), "is a device, not a regular file"},
    };
    for (const Case& c : cases) {
        TrafficLog log;
        QString error;
        // On a thread of its own, because opening a FIFO for writing waits until a reader comes,
        // and on this thread that would hang the whole test program. The log and the error string
        // are declared first, so they outlive the future that uses them.
        auto copy = std::async(std::launch::async, [&] { return log.copyToFile(c.path, error); });
        if (copy.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Lets the stuck open go on. Without a reader the wait() below would never return, and
            // neither would the destructor of a future from std::async.
            const int reader = openReader(fifo);
            copy.wait();
            ::close(reader);
            ADD_FAILURE() << c.path.toStdString() << ": the open waited for a reader";
            continue;
        }
        EXPECT_FALSE(copy.get()) << c.path.toStdString();
        // The whole message is checked: the path, a space and the reason.
        EXPECT_EQ(error.toStdString(), (c.path + QStringLiteral(" ") + c.says).toStdString());
        EXPECT_FALSE(log.copyingToFile());
        // A refused file must leave the log itself working.
        log.note(QStringLiteral("the log goes on"));
        EXPECT_EQ(log.size(), 1u);
    }
}

TEST(TrafficFile, ALinkToARegularFileIsWrittenThrough) {
    QTemporaryDir dir;
    const QString target = dir.filePath("traffic.txt");
    // The target does not exist yet, so the link dangles until the copy creates the file through
    // it.
    ASSERT_TRUE(QFile::link(target, dir.filePath("link.txt")));
    TrafficLog log;
    QString error;
    ASSERT_TRUE(log.copyToFile(dir.filePath("link.txt"), error)) << error.toStdString();
    log.note(QStringLiteral("through"));
    EXPECT_EQ(fileLines(target).size(), 2);
}

// Each line's direction and kind, which the log window filters by.
TEST(TrafficKinds, FileEachLineUnderItsDirectionAndKind) {
    using D = TrafficDirection;
    using K = TrafficKind;
    TrafficLog log;
    // Each inner list is one write and so one line in the log: a command sent as three single
    // bytes makes three entries.
    const auto tx = [&log](std::initializer_list<Bytes> writes) {
        for (const Bytes& b : writes) {
            log.wrote(b, static_cast<int>(b.size()), true);
        }
    };
    const auto rx = [&log](Bytes b) { log.read(b, static_cast<int>(b.size()), true); };
    // All zeros is a block with a good sum, since 3008 zeros add up to the zero in the last byte.
    Bytes good(3009, 0);
    log.portOpened(QStringLiteral("COM1"), true, {});
    log.lineSettings(9600, true);
    tx({{0xC0}, {0x05}, {0xC5}});  // a command
    log.purged();
    tx({{0xF2}, {0x01}, {0xF3}});  // the settings request
    rx({0xFF, 5, 8, 2, 0, 1, 0x8A, 0x83, 0});
    log.purged();
    tx({{0xE6}, {0x01}, {0xE7}});  // the frame request
    rx({0xAA});
    rx(good);
    tx({{0xFF}});                  // next
    // These three are filed as Command though a frame is under way, and the block after them must
    // still be filed as FrameBlock.
    tx({{0xC0}, {0x06}, {0xC6}});  // a command sent between two blocks
    rx(good);
    log.purged();
    tx({{0xF8}});  // stop
    log.note(QStringLiteral("a note"));
    log.portClosed();

    // One entry for each line, 25 in all. The frame request and its AAh start count as Command and
    // Reply; FrameBlock begins with the first block and also takes in the FFh and F8h writes.
    // Purges and notes are filed as port events.
    const std::vector<std::pair<D, K>> want{
        {D::Port, K::LineEvent}, {D::Port, K::LineEvent}, {D::Tx, K::Command},
        {D::Tx, K::Command},     {D::Tx, K::Command},     {D::Port, K::LineEvent},
        {D::Tx, K::Command},     {D::Tx, K::Command},     {D::Tx, K::Command},
        {D::Rx, K::Reply},       {D::Port, K::LineEvent}, {D::Tx, K::Command},
        {D::Tx, K::Command},     {D::Tx, K::Command},     {D::Rx, K::Reply},
        {D::Rx, K::FrameBlock},  {D::Tx, K::FrameBlock},  {D::Tx, K::Command},
        {D::Tx, K::Command},     {D::Tx, K::Command},     {D::Rx, K::FrameBlock},
        {D::Port, K::LineEvent}, {D::Tx, K::FrameBlock},  {D::Port, K::LineEvent},
        {D::Port, K::LineEvent},
    };
    // Has to hold before the loop indexes the log by the size of `want`.
    ASSERT_EQ(log.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(log.entry(i).direction, want[i].first) << i << ": " << log.line(i).toStdString();
        EXPECT_EQ(log.entry(i).kind, want[i].second) << i << ": " << log.line(i).toStdString();
    }
}

}  // namespace
}  // namespace nocta
