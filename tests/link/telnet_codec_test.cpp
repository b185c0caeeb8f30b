// The Telnet and RFC 2217 codec of network ports, fed by hand; and the network port names.
#include "link/telnet_codec.h"
#include "link/network_port.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace nocta {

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
constexpr std::uint8_t kEcho = 1;

QByteArray bytes(std::initializer_list<int> list) {
    QByteArray out;
    for (const int b : list) {
        out.append(static_cast<char>(b));
    }
    return out;
}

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
    struct Case {
        const char* name;
        std::vector<QByteArray> chunks;  // as they came off the connection
        QByteArray data;
        QByteArray answers;
        std::vector<ComPortReply> replies;
        TelnetCodec::ComPort comPort;
    };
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
        TelnetCodec codec;
        // The client has offered what it always offers; the server answers.
        codec.opening();
        std::vector<ComPortReply> replies;
        for (const QByteArray& chunk : c.chunks) {
            codec.decode(chunk);
            for (auto& r : codec.takeReplies()) {
                replies.push_back(r);
            }
        }
        EXPECT_EQ(codec.peekData().toHex(' '), c.data.toHex(' '));
        EXPECT_EQ(codec.takeAnswers().toHex(' '), c.answers.toHex(' '));
        EXPECT_EQ(replies, c.replies);
        EXPECT_EQ(codec.comPort(), c.comPort);
    }
}

TEST(TelnetCodecTest, OpeningOffersTheComPortOptionBinaryAndNoGoAhead) {
    TelnetCodec codec;
    EXPECT_EQ(codec.opening(), bytes({kIac, kWill, kCpo, kIac, kWill, 0, kIac, kWill, 3, kIac, kDo,
                                      0, kIac, kDo, 3}));
    // The server's own offer of what was asked is taken as its answer: nothing goes back.
    codec.decode(bytes({kIac, kWill, 0, kIac, kDo, 0, kIac, kWill, 3, kIac, kDo, 3}));
    EXPECT_TRUE(codec.takeAnswers().isEmpty());
    // Binary withdrawn later is agreed to.
    codec.decode(bytes({kIac, kWont, 0}));
    EXPECT_EQ(codec.takeAnswers(), bytes({kIac, kDont, 0}));
}

TEST(NetworkPortTest, NamesAreReadOrRefusedWithAReason) {
    struct Case {
        const char* name;
        bool network;  // routed to the network driver
        bool valid;
        NetworkPort::Protocol protocol;
        const char* host;
        int port;
    };
    using P = NetworkPort::Protocol;
    const Case cases[] = {
        {"rfc2217://camserver:4001", true, true, P::Rfc2217, "camserver", 4001},
        {"RFC2217://10.0.0.7:4001/", true, true, P::Rfc2217, "10.0.0.7", 4001},
        {"tcp://[::1]:2000", true, true, P::RawTcp, "::1", 2000},
        {"tcp://camserver", true, false, P::RawTcp, "", 0},
        {"tcp://camserver:0", true, false, P::RawTcp, "", 0},
        {"tcp://camserver:70000", true, false, P::RawTcp, "", 0},
        {"tcp://:4001", true, false, P::RawTcp, "", 0},
        {"telnet://camserver:23", true, false, P::RawTcp, "", 0},
        {"rfc2217://user@camserver:4001", true, false, P::RawTcp, "", 0},
        {"rfc2217://camserver:4001/ttyS0", true, false, P::RawTcp, "", 0},
        {"/dev/ttyUSB0", false, false, P::RawTcp, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(isNetworkPortName(name), c.network);
        QString why;
        const auto port = parseNetworkPort(name, &why);
        ASSERT_EQ(port.has_value(), c.valid) << why.toStdString();
        if (port) {
            EXPECT_EQ(port->protocol, c.protocol);
            EXPECT_EQ(port->host, QString::fromLatin1(c.host));
            EXPECT_EQ(port->port, c.port);
        } else {
            EXPECT_FALSE(why.isEmpty());
        }
    }
}

}  // namespace
}  // namespace nocta
