// The Telnet and RFC 2217 codec of network ports, fed by hand; and the network port names.
#include "link/telnet_codec.h"
#include "link/network_port.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace nocta {

// Feeds hand-made byte sequences to the Telnet codec and port names to the name parser, and
// compares what comes out with expected values. Bytes given to decode are sorted three ways: data,
// read with peekData or take; answers to send back, fetched with takeAnswers; and COM port
// replies, fetched with takeReplies. A reply's dataBefore places it in the data stream, so this
// printer shows it beside the command and value when a comparison fails. A codec in the client
// role gets opening first, because what it answers depends on what it has already offered.
std::ostream& operator<<(std::ostream& os, const ComPortReply& r) {
    return os << "reply " << int(r.command) << " [" << r.value.toHex(' ').toStdString()
              << "] after " << r.dataBefore;
}

namespace {

using telnet::kDo;
using telnet::kDont;
using telnet::kIac;
using telnet::kSb;
using telnet::kSe;
using telnet::kWill;
using telnet::kWont;
constexpr std::uint8_t kCpo = telnet::kComPort;
// An option the client's opening neither offers nor asks for, so a server's offer of it has to be
// refused.
constexpr std::uint8_t kEcho = 1;

// Values come in as int so that 0xFF can stand beside the named constants without a cast. Each is
// appended by itself, so a zero byte is kept as content and does not end the array.
QByteArray bytes(std::initializer_list<int> list) {
    QByteArray out;
    for (const int b : list) {
        out.append(static_cast<char>(b));
    }
    return out;
}

// 0xFF is the byte that starts a Telnet command, so a data byte of that value goes out twice. In
// the run case four bytes with three 0xFF among them become seven, and the zero between them is
// untouched.
TEST(TelnetCodecTest, DataGoesOutWithEveryFfDoubled) {
    const struct {
        const char* name;
        QByteArray data;
        QByteArray wire;
    } cases[] = {
        {"plain", bytes({0xC0, 0x05, 0xC5}), bytes({0xC0, 0x05, 0xC5})},
        {"blkNext", bytes({0xFF}), bytes({0xFF, 0xFF})},
        {"a run", bytes({0xFF, 0xFF, 0x00, 0xFF}),
         bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF})},
        {"empty", QByteArray(), QByteArray()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TelnetCodec::escape(reinterpret_cast<const std::uint8_t*>(c.data.constData()),
                                      static_cast<int>(c.data.size())),
                  c.wire)
            << c.name;
    }
    // A command's value is escaped too: 0xFF in a speed must not end the command.
    EXPECT_EQ(
        TelnetCodec::comPortCommand(comport::kSetBaudRate, TelnetCodec::baudRateValue(0x0001C2FF)),
        bytes({kIac, kSb, kCpo, 1, 0x00, 0x01, 0xC2, 0xFF, 0xFF, kIac, kSe}));
}

TEST(TelnetCodecTest, ServerBytesAreSortedIntoDataAnswersAndReplies) {
    // One conversation from the server's side: the chunks go in one after another, and the other
    // fields are what the codec must hold after the last of them.
    struct Case {
        const char* name;
        std::vector<QByteArray> chunks;  // as they came off the connection
        QByteArray data;
        QByteArray answers;
        // Each reply is the command, its value with doubled 0xFF undone, and the number of data
        // bytes decoded ahead of it. In the purge case 0x01 and 0x02 come before the answer and
        // 0x03 after it, so the number is 2.
        std::vector<ComPortReply> replies;
        // Asked is the state opening leaves. In these cases only a DO or DONT for the COM port
        // option moves it on; data, replies and other options do not.
        TelnetCodec::ComPort comPort;
    };
    // A server's answer carries the command's code plus 100, so 101 is reported as kSetBaudRate
    // and 112 as kPurgeData, while a bare 1 from the server gives no reply. In the three-way split
    // the second chunk ends with the first half of a doubled 0xFF, so the codec must remember both
    // the open subnegotiation and the pending IAC between calls. In the binary case WONT only
    // answers the client's own DO, the first WILL changes the state and is answered, and the
    // second changes nothing and gets silence.
    const Case cases[] = {
        {"plain data",
         {bytes({0x0F, 0x55, 0x20})},
         bytes({0x0F, 0x55, 0x20}),
         {},
         {},
         TelnetCodec::ComPort::Asked},
        {"doubled FF is one data byte",
         {bytes({0xFF, 0xFF, 0x01})},
         bytes({0xFF, 0x01}),
         {},
         {},
         TelnetCodec::ComPort::Asked},
        {"doubled FF split across two reads",
         {bytes({0x10, 0xFF}), bytes({0xFF, 0x11})},
         bytes({0x10, 0xFF, 0x11}),
         {},
         {},
         TelnetCodec::ComPort::Asked},
        {"server agrees to the option",
         {bytes({kIac, kDo, kCpo})},
         {},
         {},
         {},
         TelnetCodec::ComPort::Accepted},
        {"command split after IAC",
         {bytes({0x01, kIac}), bytes({kDo, kCpo, 0x02})},
         bytes({0x01, 0x02}),
         {},
         {},
         TelnetCodec::ComPort::Accepted},
        {"server refuses the option",
         {bytes({kIac, kDont, kCpo})},
         {},
         {},
         {},
         TelnetCodec::ComPort::Refused},
        {"speed answer",
         {bytes({kIac, kSb, kCpo, 101, 0x00, 0x01, 0xC2, 0x00, kIac, kSe})},
         {},
         {},
         {{comport::kSetBaudRate, bytes({0x00, 0x01, 0xC2, 0x00}), 0}},
         TelnetCodec::ComPort::Asked},
        {"answer split three ways, with a doubled FF in its value",
         {bytes({0xAA, kIac, kSb, kCpo}), bytes({101, 0x00, 0x00, 0x25, kIac}),
          bytes({kIac, kIac, kSe, 0xBB})},
         bytes({0xAA, 0xBB}),
         {},
         {{comport::kSetBaudRate, bytes({0x00, 0x00, 0x25, 0xFF}), 1}},
         TelnetCodec::ComPort::Asked},
        {"purge answer after stale data",
         {bytes({0x01, 0x02, kIac, kSb, kCpo, 112, 1, kIac, kSe, 0x03})},
         bytes({0x01, 0x02, 0x03}),
         {},
         {{comport::kPurgeData, bytes({1}), 2}},
         TelnetCodec::ComPort::Asked},
        {"echo offered is refused once",
         {bytes({kIac, kWill, kEcho, kIac, kDont, kEcho})},
         {},
         bytes({kIac, kDont, kEcho}),
         {},
         TelnetCodec::ComPort::Asked},
        {"binary refused, then offered unasked: agreed to, and only once",
         {bytes({kIac, kWont, 0}), bytes({kIac, kWill, 0}), bytes({kIac, kWill, 0})},
         {},
         bytes({kIac, kDo, 0}),
         {},
         TelnetCodec::ComPort::Asked},
        {"a client's command and other options' subnegotiations carry no reply",
         {bytes({kIac, kSb, kCpo, 1, 0, 0, 0x25, 0x80, kIac, kSe, kIac, kSb, 24, 1, kIac, kSe})},
         {},
         {},
         {},
         TelnetCodec::ComPort::Asked},
        {"NOP and go-ahead are no data",
         {bytes({0x01, kIac, 241, 0x02, kIac, 249})},
         bytes({0x01, 0x02}),
         {},
         {},
         TelnetCodec::ComPort::Asked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new codec for each case, since option states and half-read commands last from one
        // decode to the next.
        TelnetCodec codec;
        // The client has offered what it always offers; the server answers.
        codec.opening();
        std::vector<ComPortReply> replies;
        for (const QByteArray& chunk : c.chunks) {
            codec.decode(chunk);
            // Replies are fetched after every chunk, while data and answers stay inside until the
            // end; a reply split over chunks must still appear exactly once.
            for (auto& r : codec.takeReplies()) {
                replies.push_back(r);
            }
        }
        // Compared as spaced hex so that a failure prints readable bytes. The data was never taken
        // during the loop, so this is the data of all chunks together.
        EXPECT_EQ(codec.peekData().toHex(' '), c.data.toHex(' '));
        // Fetched once for the whole case, so an answer given twice shows up here. The bytes of
        // opening are returned by that call and are not repeated among the answers.
        EXPECT_EQ(codec.takeAnswers().toHex(' '), c.answers.toHex(' '));
        EXPECT_EQ(replies, c.replies);
        EXPECT_EQ(codec.comPort(), c.comPort);
    }
}

// Telnet settles each direction separately: WILL speaks for the sender's own side and DO for the
// other end's. Binary (0) and suppress go-ahead (3) are therefore named twice in the opening, and
// the COM port option only as WILL.
TEST(TelnetCodecTest, OpeningOffersTheComPortOptionBinaryAndNoGoAhead) {
    TelnetCodec codec;
    EXPECT_EQ(codec.opening(), bytes({kIac, kWill, kCpo, kIac, kWill, 0, kIac, kWill, 3, kIac, kDo,
                                      0, kIac, kDo, 3}));
    // The server's own offer of what was asked is taken as its answer: nothing goes back.
    codec.decode(bytes({kIac, kWill, 0, kIac, kDo, 0, kIac, kWill, 3, kIac, kDo, 3}));
    // If an answer were itself answered, two ends could go on confirming the same option to each
    // other without end.
    EXPECT_TRUE(codec.takeAnswers().isEmpty());
    // Binary withdrawn later is agreed to.
    codec.decode(bytes({kIac, kWont, 0}));
    // Binary was agreed just above, so this WONT is a change of state and gets one DONT.
    EXPECT_EQ(codec.takeAnswers(), bytes({kIac, kDont, 0}));
}

TEST(TelnetCodecTest, ASubnegotiationPastItsLimitBreaksTheSessionAndKeepsNothing) {
    // Its option and command byte count: a subnegotiation of the limit's length is an answer,
    // one byte more breaks the session.
    const struct {
        int length;
        bool broken;
    } lengths[] = {{TelnetCodec::kMaxSubnegotiation, false},
                   {TelnetCodec::kMaxSubnegotiation + 1, true}};
    for (const auto& l : lengths) {
        SCOPED_TRACE(l.length);
        TelnetCodec codec;
        codec.opening();
        // The limit counts the option byte and the command byte, so the filler is two shorter than
        // the length under test. The filler 'x' is not 0xFF, so nothing is doubled and each byte
        // sent counts as one.
        codec.decode(bytes({kIac, kSb, kCpo, 101}) + QByteArray(l.length - 2, 'x') +
                     bytes({kIac, kSe}));
        EXPECT_EQ(codec.broken(), l.broken);
        EXPECT_EQ(codec.takeReplies().size(), l.broken ? 0u : 1u);
    }
    TelnetCodec codec;
    codec.opening();
    // do COM-PORT, a subnegotiation begun, and then no end to it.
    codec.decode(bytes({kIac, kDo, kCpo, kIac, kSb, kCpo, 0x65}));
    // The loop ends at the first chunk that breaks the session. The bound of 100 chunks, 6400
    // bytes, makes a codec that never breaks fail the check below instead of hanging the test.
    for (int i = 0; i < 100 && !codec.broken(); ++i) {
        codec.decode(QByteArray(64, 'A'));
    }
    EXPECT_TRUE(codec.broken());
    codec.decode(bytes({kIac, kSe, 0x01, 0x02}));
    EXPECT_EQ(codec.dataSize(), 0) << "nothing is decoded after the break";
    // The IAC SE sent after the break would have closed the open subnegotiation; it must not turn
    // the collected bytes into a reply.
    EXPECT_TRUE(codec.takeReplies().empty());
}

TEST(TelnetCodecTest, DataNobodyTakesIsHeldToTheCapAndCommandsStillCount) {
    TelnetCodec codec;
    codec.opening();
    // Leaves room for exactly one more byte: the 0x42 that follows takes it, and 0x43 and the
    // doubled 0xFF are dropped.
    codec.decode(QByteArray(TelnetCodec::kMaxData - 1, 'A'));
    // Past the cap data goes, doubled FF and all, but a purge's answer still comes through.
    codec.decode(bytes({0x42, 0x43, kIac, kIac, kIac, kSb, kCpo, 112, 1, kIac, kSe}));
    EXPECT_EQ(codec.dataSize(), TelnetCodec::kMaxData);
    EXPECT_EQ(codec.peekData().back(), 0x42);
    const auto replies = codec.takeReplies();
    ASSERT_EQ(replies.size(), 1u);
    // dataBefore counts bytes held, not bytes received: kMaxData + 2 data bytes had come by then,
    // but a reader can only take kMaxData of them before reaching the reply.
    EXPECT_EQ(replies[0].dataBefore, TelnetCodec::kMaxData);
    std::uint8_t out[16];
    EXPECT_EQ(codec.take(out, 16), 16);
    codec.decode(bytes({0x44}));
    // Taking 16 bytes makes room again, so 0x44 is kept: kMaxData - 16 + 1. Dropping data at the
    // cap does not break the session.
    EXPECT_EQ(codec.dataSize(), TelnetCodec::kMaxData - 15);
}

TEST(TelnetCodecTest, AServerAgreesToTheClientAndTakesItsCommandsInOrderWithTheData) {
    TelnetCodec client;
    TelnetCodec server(TelnetCodec::Role::Server);
    // The two codecs are joined by hand: the client's opening goes into the server, and the
    // server's answers go back into the client. Both must then hold the option as accepted.
    server.decode(client.opening());
    client.decode(server.takeAnswers());
    EXPECT_EQ(client.comPort(), TelnetCodec::ComPort::Accepted);
    EXPECT_EQ(server.comPort(), TelnetCodec::ComPort::Accepted);
    EXPECT_TRUE(client.takeAnswers().isEmpty()) << "no answer to an answer";

    const std::uint8_t data[] = {0x55, 0xFF, 0x03};
    // A codec in the server role reports the client's commands through takeReplies, with codes
    // that carry no offset. The purge comes before any data and the speed after three bytes,
    // although the 0xFF among them took two on the wire, so the server can apply each command at
    // its place in the stream.
    server.decode(
        TelnetCodec::comPortCommand(comport::kPurgeData, comport::kPurgeFromLine) +
        TelnetCodec::escape(data, 3) +
        TelnetCodec::comPortCommand(comport::kSetBaudRate, TelnetCodec::baudRateValue(921600)));
    const std::vector<ComPortReply> expected{
        {comport::kPurgeData, bytes({comport::kPurgeFromLine}), 0},
        {comport::kSetBaudRate, bytes({0x00, 0x0E, 0x10, 0x00}), 3},
    };
    EXPECT_EQ(server.takeReplies(), expected);
    EXPECT_EQ(server.peekData(), bytes({0x55, 0xFF, 0x03}));

    // The server's answers reach the client as answers, not as commands.
    client.decode(TelnetCodec::comPortCommand(
        static_cast<std::uint8_t>(comport::kSetBaudRate + comport::kServerOffset),
        TelnetCodec::baudRateValue(921600)));
    ASSERT_EQ(client.takeReplies().size(), 1U);
}

TEST(NetworkPortTest, NamesAreReadOrRefusedWithAReason) {
    // The name is both the input and the trace label. Protocol, host, port and gap are compared
    // only for an accepted name, and says only for a refused one.
    struct Case {
        const char* name;
        bool valid;
        NetworkPort::Protocol protocol;
        const char* host;
        int port;
        int gapMs;
        const char* says;  // when refused: part of the reason
    };
    using P = NetworkPort::Protocol;
    // Expected wherever the name has no gap setting.
    constexpr int kDefault = NetworkPort::kDefaultGapMs;
    // Accepted rows show what is normalised: the scheme may be in capitals, a closing slash is
    // allowed, brackets come off an IPv6 host, and %25 before a zone becomes a plain %. The gap's
    // limits are inclusive, so 20 and 2000 pass while 19 and 2001 do not.
    const Case cases[] = {
        {"rfc2217://camserver:4001", true, P::Rfc2217, "camserver", 4001, kDefault, ""},
        {"RFC2217://10.0.0.7:4001/", true, P::Rfc2217, "10.0.0.7", 4001, kDefault, ""},
        {"tcp://[::1]:2000", true, P::RawTcp, "::1", 2000, kDefault, ""},
        {"rfc2217://[fe80::1%lo]:4001", true, P::Rfc2217, "fe80::1%lo", 4001, kDefault, ""},
        {"rfc2217://[fe80::1%25eth0]:4001", true, P::Rfc2217, "fe80::1%eth0", 4001, kDefault, ""},
        {"rfc2217://cam-server_2.lan:4001", true, P::Rfc2217, "cam-server_2.lan", 4001, kDefault,
         ""},
        // The gap of a server that packs.
        {"rfc2217://camserver:4001?gap=300", true, P::Rfc2217, "camserver", 4001, 300, ""},
        {"tcp://camserver:4002/?gap=20", true, P::RawTcp, "camserver", 4002, 20, ""},
        {"tcp://camserver:4002?gap=2000", true, P::RawTcp, "camserver", 4002, 2000, ""},
        {"tcp://camserver:4002?gap=0", false, P::RawTcp, "", 0, 0, "gap \"0\" is not a time"},
        {"tcp://camserver:4002?gap=-5", false, P::RawTcp, "", 0, 0, "from 20 to 2000"},
        {"tcp://camserver:4002?gap=19", false, P::RawTcp, "", 0, 0, "from 20 to 2000"},
        {"tcp://camserver:4002?gap=2001", false, P::RawTcp, "", 0, 0, "from 20 to 2000"},
        {"tcp://camserver:4002?gap=99999999999", false, P::RawTcp, "", 0, 0, "from 20 to 2000"},
        {"tcp://camserver:4002?gap=2.5", false, P::RawTcp, "", 0, 0, "from 20 to 2000"},
        {"tcp://camserver:4002?gap=+300", false, P::RawTcp, "", 0, 0, "from 20 to 2000"},
        {"tcp://camserver:4002?gap=", false, P::RawTcp, "", 0, 0, "from 20 to 2000"},
        {"tcp://camserver:4002?gap", false, P::RawTcp, "", 0, 0, "unknown setting \"gap\""},
        {"tcp://camserver:4002?", false, P::RawTcp, "", 0, 0, "nothing after '?'"},
        {"tcp://camserver:4002?speed=9600", false, P::RawTcp, "", 0, 0,
         "unknown setting \"speed=9600\""},
        {"tcp://camserver:4002?gap=300&gap=400", false, P::RawTcp, "", 0, 0, "given twice"},
        // What is wrong with the port or the host is said as such.
        {"tcp://camserver", false, P::RawTcp, "", 0, 0, "no port number"},
        {"tcp://camserver:", false, P::RawTcp, "", 0, 0, "no port number"},
        {"tcp://camserver:0", false, P::RawTcp, "", 0, 0, "port 0 is out of range"},
        {"tcp://camserver:70000", false, P::RawTcp, "", 0, 0, "port 70000 is out of range"},
        {"rfc2217://h:65536", false, P::RawTcp, "", 0, 0, "port 65536 is out of range"},
        {"rfc2217://h:abc", false, P::RawTcp, "", 0, 0, "port \"abc\" is not a number"},
        {"rfc2217://h:-5", false, P::RawTcp, "", 0, 0, "port \"-5\" is not a number"},
        {"rfc2217://[fe80::1%lo]", false, P::RawTcp, "", 0, 0, "no port number"},
        {"rfc2217://[fe80::zz]:4001", false, P::RawTcp, "", 0, 0, "not an IPv6 address"},
        {"rfc2217://[10.0.0.7]:4001", false, P::RawTcp, "", 0, 0, "not an IPv6 address"},
        {"rfc2217://[::1:4001", false, P::RawTcp, "", 0, 0, "no ']'"},
        {"rfc2217://[::1]4001", false, P::RawTcp, "", 0, 0, "write [ADDRESS]:PORT"},
        {"rfc2217://fe80::1:4001", false, P::RawTcp, "", 0, 0, "goes in brackets"},
        {"rfc2217://cam server:4001", false, P::RawTcp, "", 0, 0, "not a host name"},
        {"tcp://:4001", false, P::RawTcp, "", 0, 0, "no host in the name"},
        {"telnet://camserver:23", false, P::RawTcp, "", 0, 0, "not a network port"},
        {"rfc2217://user@camserver:4001", false, P::RawTcp, "", 0, 0, "only a host and a port"},
        {"rfc2217://camserver:4001/ttyS0", false, P::RawTcp, "", 0, 0, "only a host and a port"},
        {"rfc2217://camserver:4001#x", false, P::RawTcp, "", 0, 0, "only a host and a port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        EXPECT_TRUE(isNetworkPortName(name));
        QString why;
        const auto port = parseNetworkPort(name, &why);
        ASSERT_EQ(port.has_value(), c.valid) << why.toStdString();
        if (port) {
            EXPECT_EQ(port->protocol, c.protocol);
            EXPECT_EQ(port->host, QString::fromLatin1(c.host));
            EXPECT_EQ(port->port, c.port);
            EXPECT_EQ(port->gapMs, c.gapMs);
        } else {
            // Only part of the reason is matched, so the wording around it can change without
            // touching the table.
            EXPECT_TRUE(why.contains(QLatin1String(c.says))) << why.toStdString();
        }
    }
    EXPECT_FALSE(isNetworkPortName(QStringLiteral("/dev/ttyUSB0")));
    // The reason is optional: the parser can be called without a place to put it.
    EXPECT_FALSE(parseNetworkPort(QStringLiteral("/dev/ttyUSB0")));
}

}  // namespace
}  // namespace nocta
