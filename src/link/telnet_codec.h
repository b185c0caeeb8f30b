#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <vector>

namespace nocta {

// Telnet (RFC 854) as far as a serial-server client needs it, and the COM-PORT-OPTION of RFC
// 2217 on top. No sockets here: bytes in, bytes out, so every case can be fed by hand.
namespace telnet {
constexpr std::uint8_t kIac = 255;
constexpr std::uint8_t kDont = 254;
constexpr std::uint8_t kDo = 253;
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kSe = 240;

constexpr std::uint8_t kBinary = 0;
constexpr std::uint8_t kSuppressGoAhead = 3;
constexpr std::uint8_t kComPort = 44;
}  // namespace telnet

// The client's COM-PORT-OPTION commands; the server answers each with its code + 100.
namespace comport {
// SIGNATURE: with no text a request for the other side's signature, with text the answer.
constexpr std::uint8_t kSignature = 0;
constexpr std::uint8_t kSetBaudRate = 1;
constexpr std::uint8_t kSetDataSize = 2;
constexpr std::uint8_t kSetParity = 3;
constexpr std::uint8_t kSetStopSize = 4;
constexpr std::uint8_t kSetControl = 5;
constexpr std::uint8_t kPurgeData = 12;
constexpr std::uint8_t kServerOffset = 100;

// Values of SET-CONTROL.
constexpr std::uint8_t kNoFlowControlOut = 1;
constexpr std::uint8_t kDtrOn = 8;
constexpr std::uint8_t kDtrOff = 9;
constexpr std::uint8_t kRtsOn = 11;
constexpr std::uint8_t kRtsOff = 12;
constexpr std::uint8_t kNoFlowControlIn = 14;
// Values of PURGE-DATA: the server's buffer of bytes from the line, of bytes to it, both.
constexpr std::uint8_t kPurgeFromLine = 1;
constexpr std::uint8_t kPurgeToLine = 2;
}  // namespace comport

// How the line service's share port signs (its version follows). A server whose signature
// begins so passes the line's bytes on as they come, without packing them: its client reads
// with a local port's gap.
inline constexpr char kSharePortSignature[] = "Nocta share port";
// How this program signs when a server asks.
inline constexpr char kClientSignature[] = "Nocta";

// An answer of the server to one COM-PORT-OPTION command: the client's code it answers and the
// value in force now (a speed as four bytes, most significant first).
struct ComPortReply {
    std::uint8_t command = 0;
    QByteArray value;
    int dataBefore = 0;  // data bytes that came before it and were not taken yet
    bool operator==(const ComPortReply&) const = default;
};

class TelnetCodec {
public:
    // Where the server stands on COM-PORT-OPTION.
    enum class ComPort { Asked, Accepted, Refused };
    // The side this codec speaks for. A server agrees to the client's COM-PORT-OPTION, and its
    // takeReplies() gives the client's commands (code below 100) in place of answers.
    enum class Role { Client, Server };

    explicit TelnetCodec(Role role = Role::Client) : role_(role) {}

    // Starts a new client session: what the client offers on connecting. It will do
    // COM-PORT-OPTION, and asks for binary and no go-ahead both ways.
    QByteArray opening();
    // Data for the wire: every 0xFF byte doubled.
    static QByteArray escape(const std::uint8_t* data, int count);
    // IAC SB COM-PORT-OPTION command value IAC SE, the value escaped.
    static QByteArray comPortCommand(std::uint8_t command, QByteArrayView value);
    static QByteArray comPortCommand(std::uint8_t command, std::uint8_t value) {
        return comPortCommand(command, QByteArrayView(reinterpret_cast<const char*>(&value), 1));
    }
    static QByteArray baudRateValue(std::uint32_t baud);

    // Takes the next bytes from the server, in whatever pieces they came: data bytes are
    // kept for take(), negotiation answers for takeAnswers(), COM-PORT-OPTION answers for
    // takeReplies(). A command split across two calls is put together again. Once broken(),
    // nothing more is decoded.
    void decode(QByteArrayView bytes);

    // The server broke the protocol past repair (a subnegotiation without end): the connection
    // is no RFC 2217 server's and is given up.
    bool broken() const { return broken_; }

    // A COM-PORT-OPTION answer is a few bytes; no server sends hundreds in one subnegotiation.
    static constexpr int kMaxSubnegotiation = 256;
    // Data kept for take(): as much as a serial port's own buffer holds. What comes on top while
    // nobody takes it is dropped, as a full UART drops it.
    static constexpr int kMaxData = 64 * 1024;

    // Data bytes decoded and not taken yet.
    int dataSize() const { return static_cast<int>(data_.size()); }
    int take(std::uint8_t* out, int max);
    const QByteArray& peekData() const { return data_; }
    void dropData() { data_.clear(); }
    void dropData(int count) { data_.remove(0, count); }
    // The answers this side owes the server's negotiation, to be sent at once.
    QByteArray takeAnswers();
    std::vector<ComPortReply> takeReplies();
    ComPort comPort() const { return comPort_; }

private:
    enum class State { Data, Iac, Verb, Sub, SubIac };
    // One option's state on one side, with whether this side asked for a change.
    struct Side {
        bool on = false;
        bool asked = false;
    };

    void command(std::uint8_t verb, std::uint8_t option);
    void subnegotiation();
    void subByte(std::uint8_t b);
    bool wantOurs(std::uint8_t option) const;
    bool wantTheirs(std::uint8_t option) const;

    Role role_ = Role::Client;
    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    QByteArray sub_;
    QByteArray data_;
    QByteArray answers_;
    std::vector<ComPortReply> replies_;
    std::array<Side, 256> ours_{};    // options this side performs (WILL/WONT)
    std::array<Side, 256> theirs_{};  // options the server performs (DO/DONT)
    ComPort comPort_ = ComPort::Asked;
    bool broken_ = false;
};

}  // namespace nocta
