// The traffic log: what each write and read at the port is called, the ring's cap, the file copy.
#include "traffic/traffic_log.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace nocta {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One call at the port, as the tables below script it. For a purge the bytes stay empty and the
// count is not used.
struct Event {
    enum Kind { Purge, Write, Read } kind;
    Bytes bytes;
    int asked = -1;  // -1: as many as the bytes
};

Event purge() {
    return {Event::Purge, {}};
}
Event tx(Bytes b) {
    return {Event::Write, std::move(b)};
}
// A count larger than the bytes makes a short read: rx({0xFF, 5, 8}, 9) is three bytes where nine
// were asked for.
Event rx(Bytes b, int asked = -1) {
    return {Event::Read, std::move(b), asked};
}

// A frame block whose pixels are all `grey`, its sum good or not.
Bytes block(std::uint8_t grey, bool goodSum = true) {
    // 3008 pixels and one sum byte, which is filled with grey here and overwritten below.
    Bytes b(3009, grey);
    // Adds up in an int, so nothing wraps before the mask, and stops short of the last byte, which
    // is not part of its own sum. Grey 7 gives 7 x 3008 = 21056 = 5240h, hence a sum byte of 40h.
    const int sum = std::accumulate(b.begin(), b.begin() + 3008, 0);
    // A bad sum is off by exactly one, the smallest error the decoder has to notice.
    b[3008] = static_cast<std::uint8_t>((sum + (goodSum ? 0 : 1)) & 0xFF);
    return b;
}

// 752 pattern bytes closed by a blank. The opener 0x0F is not part of it, because the tests write
// that byte in a call of its own.
Bytes loopbackFrame(std::uint8_t pattern) {
    Bytes b(753, pattern);
    b.back() = 0x20;
    return b;
}

// One byte longer than the frame sent, because the echo gives the opener back in front of the
// pattern.
Bytes loopbackEcho(std::uint8_t pattern) {
    Bytes b(754, pattern);
    b.front() = 0x0F;
    b.back() = 0x20;
    return b;
}

// The meaning of every line the events give: the text after the hex column.
std::vector<QString> meanings(const std::vector<Event>& events) {
    // One decoder sees the whole list, since what a byte means depends on the bytes before it. A
    // fresh one for each call keeps the cases independent.
    TrafficDecoder decoder;
    std::vector<QString> out;
    for (const Event& e : events) {
        const int asked = e.asked < 0 ? static_cast<int>(e.bytes.size()) : e.asked;
        switch (e.kind) {
            // The decoder is told of the purge although no text is kept, so a case's expected list
            // has no entry for its purges.
            case Event::Purge:
                decoder.purged();  // its own line, not of interest here
                break;
            case Event::Write:
                out.push_back(decoder.wrote(e.bytes, asked, true).meaning);
                break;
            case Event::Read:
                out.push_back(decoder.read(e.bytes, asked, true).meaning);
                break;
        }
    }
    return out;
}

struct DecodeCase {
    const char* name;
    std::vector<Event> events;
    std::vector<QString> expected;
};

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

// The sizes are asserted first because the loop indexes both lists by the length of one.
TEST_P(Decoding, NamesEachWriteAndRead) {
    const std::vector<QString> got = meanings(GetParam().events);
    const std::vector<QString>& want = GetParam().expected;
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], want[i]) << "line " << i;
    }
}

// Each expected text stands for one write or read. The sums are the low byte of an addition: C0h +
// 05h = C5h, and FCh + 86h = 182h gives 82h. An address takes part in the sum but the prefix byte
// 55h does not: 05h + C0h + 05h = CAh. In the line echo case three of the nine bytes read are the
// request itself, which leaves six of nine for the reply. The closing lambda uses the case names
// as test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Exchanges, Decoding,
    ::testing::Values(
        DecodeCase{"Command",
                   {tx({0xC0}), tx({0x05}), tx({0xC5})},
                   {"cmdExposure", "parameter 5", "sum ok"}},
        DecodeCase{"CommandWithBadSum",
                   {tx({0xC0}), tx({0x05}), tx({0x00})},
                   {"cmdExposure", "parameter 5", "sum bad, C5 expected"}},
        DecodeCase{"AddressedCommand",
                   {tx({0x55}), tx({0x05}), tx({0x45}), tx({0xC0}), tx({0x05}), tx({0xCA})},
                   {"address prefix", "address 5", "address + 40h", "cmdExposure", "parameter 5",
                    "sum ok"}},
        DecodeCase{
            "SettingsReadback",
            {purge(), tx({0xF2}), tx({0x01}), tx({0xF3}), rx({0xFF, 5, 8, 2, 0, 1, 0x8A, 0x83, 0})},
            {"settings request", "parameter 1", "sum ok", "settings reply"}},
        DecodeCase{
            "ShortSettingsReply",
            {purge(), tx({0xF2}), tx({0x01}), tx({0xF3}), rx({0xFF, 5, 8}, 9)},
            {"settings request", "parameter 1", "sum ok", "settings reply short: 3 of 9 bytes"}},
        DecodeCase{
            "FrameWithAResendAndAStop",
            {purge(), tx({0xE6}), tx({0x01}), tx({0xE7}), rx({0xAA}), rx(block(7)), tx({0xFF}),
             rx(block(9, false)), purge(), tx({0xF0}), rx(block(9)), purge(), tx({0xF8})},
            {"frame request", "parameter 1", "sum ok", "frame start",
             "frame block 1 sum ok, pixels 7..7", "next", "frame block 2 sum bad, pixels 9..9",
             "resend", "frame block 2 sum ok, pixels 9..9", "stop"}},
        DecodeCase{"ShortBlockAndWrongStart",
                   {purge(), tx({0xE6}), tx({0x01}), tx({0xE7}), rx({0xAA}),
                    rx(Bytes(1200, 3), 3009), purge(), tx({0xF0}), rx({}, 3009), purge(),
                    tx({0xF8}), purge(), tx({0xE6}), tx({0x01}), tx({0xE7}), rx({0x55})},
                   {"frame request", "parameter 1", "sum ok", "frame start",
                    "frame block 1 short: 1200 of 3009 bytes", "resend", "frame block 1 nothing",
                    "stop", "frame request", "parameter 1", "sum ok", "wrong frame start"}},
        DecodeCase{"SpeedChange",
                   {purge(), tx({0xFC}), tx({0x86}), tx({0x82})},
                   {"speed change request", "speed code 134 = 115200 baud", "sum ok"}},
        DecodeCase{"EverySpeedCode",
                   {purge(),   tx({0xFC}), tx({218}), tx({0xD6}), purge(),   tx({0xFC}),
                    tx({142}), tx({0x8A}), purge(),   tx({0xFC}), tx({130}), tx({0x7E}),
                    purge(),   tx({0xFC}), tx({128}), tx({0x7C}), purge(),   tx({0xFC}),
                    tx({127}), tx({0x7B}), purge(),   tx({0xFC}), tx({7}),   tx({0x03})},
                   {"speed change request", "speed code 218 = 9600 baud", "sum ok",
                    "speed change request", "speed code 142 = 57600 baud", "sum ok",
                    "speed change request", "speed code 130 = 230400 baud", "sum ok",
                    "speed change request", "speed code 128 = 460800 baud", "sum ok",
                    "speed change request", "speed code 127 = 921600 baud", "sum ok",
                    "speed change request", "speed code 7 (unknown)", "sum ok"}},
        DecodeCase{"LoopBack",
                   {purge(), tx({0x0F}), tx(loopbackFrame(0x55)), rx(loopbackEcho(0x55)), purge(),
                    tx({0x0F}), tx(loopbackFrame(0xFF)), rx(loopbackEcho(0x00))},
                   {"loop-back opener", "loop-back frame: 752 x 55 and a blank",
                    "loop-back echo ok", "loop-back opener",
                    "loop-back frame: 752 x FF and a blank", "loop-back echo differs"}},
        // A frame the PC gave up on (no answer after a block) does not swallow the next request.
        DecodeCase{
            "RequestAfterAFrameLeftUnanswered",
            {purge(), tx({0xE6}), tx({0x01}), tx({0xE7}), rx({0xAA}), rx(block(7, false)), purge(),
             tx({0xF2}), tx({0x01}), tx({0xF3}), rx({0xFF, 5, 8, 2, 0, 1, 0x8A, 0x83, 0})},
            {"frame request", "parameter 1", "sum ok", "frame start",
             "frame block 1 sum bad, pixels 7..7", "settings request", "parameter 1", "sum ok",
             "settings reply"}},
        // A two-wire RS-485 line gives the request back ahead of the reply: not a wrong marker.
        DecodeCase{"RequestEchoedByTheLine",
                   {purge(), tx({0xF2}), tx({0x01}), tx({0xF3}),
                    rx({0xF2, 0x01, 0xF3, 0xFF, 5, 8, 2, 0, 1})},
                   {"settings request", "parameter 1", "sum ok",
                    "line echo: 3 bytes; settings reply short: 6 of 9 bytes"}},
        DecodeCase{"StrayBytes",
                   {tx({0x01}), rx({}, 1), tx({0xC0, 0x05, 0xC5})},
                   {"?", "nothing", "cmdExposure; parameter 5; sum ok"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(TrafficLine, CarriesWallClockTimeMillisecondsDirectionHexAndMeaning) {
    // Both clocks are captured by reference, so assigning to now and wall is what moves the log's
    // time. The offset is given in seconds: 3 x 3600 is the +03:00 of the expected lines.
    std::int64_t now = 0;
    QDateTime wall(QDate(2024, 3, 5), QTime(21, 7, 9, 42), Qt::OffsetFromUTC, 3 * 3600);
    TrafficLog log(
        10, [&now] { return now; }, [&wall] { return isoTimeWithOffset(wall); });
    now = 12345;
    const Bytes exposure{0xC0};
    log.wrote(exposure, 1, true);
    now = 12400;
    // The wall clock moves by the same 55 ms as the counter, from .042 to .097 and from 12345 to
    // 12400.
    wall = wall.addMSecs(55);
    log.read(block(7), 3009, true);
    ASSERT_EQ(log.size(), 2u);
    // The time, count, direction, hex and meaning stand in padded columns, so the runs of blanks
    // are part of what is compared.
    EXPECT_EQ(log.line(0),
              "2024-03-05T21:07:09.042+03:00      12345  TX  C0                          "
              "cmdExposure");
    // The pixels of a block are summarised, never printed.
    EXPECT_EQ(log.line(1),
              "2024-03-05T21:07:09.097+03:00      12400  RX  [3009 bytes] 07 07 07 07 07 07 07 "
              "07 .. 40");
}

// Five notes into room for three leave notes 3 to 5, with line(0) the oldest one kept.
TEST(TrafficRing, KeepsOnlyTheNewestLines) {
    TrafficLog log(3);
    for (int i = 1; i <= 5; ++i) {
        log.note(QStringLiteral("note %1").arg(i));
    }
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(log.added(), 5u);
    EXPECT_EQ(log.dropped(), 2u);
    EXPECT_TRUE(log.line(0).endsWith("note 3"));
    EXPECT_TRUE(log.line(2).endsWith("note 5"));
    log.clear();
    EXPECT_EQ(log.size(), 0u);
    // Lines added are either still held or dropped. With none held after the clear, the two counts
    // must agree.
    EXPECT_EQ(log.dropped(), log.added());
    EXPECT_EQ(TrafficLog().capacity(), 100'000u);
}

TEST(TrafficFile, CopiesEveryLineAfterItsHeaderAndReportsAnUnwritablePath) {
    QTemporaryDir dir;
    TrafficLog log(2);
    QString error;
    // Copying starts before the first note, and each later line is appended to the file as it is
    // logged.
    ASSERT_TRUE(log.copyToFile(dir.filePath("traffic.txt"), error)) << error.toStdString();
    for (int i = 1; i <= 3; ++i) {
        log.note(QStringLiteral("note %1").arg(i));
    }
    // The copy is read while the log is still alive and copying, so the lines have to reach the
    // file without waiting for it to be closed.
    QFile copy(dir.filePath("traffic.txt"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The file keeps what the ring has let go.
    const QList<QByteArray> lines = copy.readAll().split('\n');
    ASSERT_EQ(lines.size(), 5);  // the header, three notes, and the end of the last line
    EXPECT_TRUE(lines[0].startsWith("# Nocta "));
    EXPECT_TRUE(lines[3].endsWith("note 3"));

    // Unlike the running copy, a save writes what the ring holds at that moment: the header and
    // the last two notes.
    ASSERT_TRUE(log.saveTo(dir.filePath("saved.txt"), error));
    QFile saved(dir.filePath("saved.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().count('\n'), 1 + 2);

    // The folder does not exist and is not created on the way, so both calls fail. A second log
    // keeps the first one's running copy out of it.
    TrafficLog other;
    EXPECT_FALSE(other.copyToFile(dir.filePath("missing/traffic.txt"), error));
    EXPECT_TRUE(error.contains("missing/traffic.txt"));
    EXPECT_FALSE(other.saveTo(dir.filePath("missing/saved.txt"), error));
}

}  // namespace
}  // namespace nocta
