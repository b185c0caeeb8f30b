/*
 * Turns a byte stream with telnet commands mixed in into plain data, and builds the commands for
 * the other direction, without doing any input or output itself. The decoder sorts what arrives
 * into port data, negotiation answers and COM-port messages, which pile up until the caller takes
 * them. Its parsing state lives in the object, so a command may be split anywhere between two
 * calls. Answers must be taken and sent on by the caller, or the far end never hears them.
 */
#include "link/telnet_codec.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace nocta {

using namespace telnet;

namespace {

void put(QByteArray& out, std::uint8_t verb, std::uint8_t option) {
    out.append(static_cast<char>(kIac)).append(static_cast<char>(verb));
    out.append(static_cast<char>(option));
}

}  // namespace

// Replaces the whole codec with a new one of the same role, so data, answers and replies not yet
// taken are lost. Each request is marked as asked, which keeps command() from answering the far
// end's response to it.
QByteArray TelnetCodec::opening() {
    *this = TelnetCodec(role_);
    QByteArray out;
    for (const std::uint8_t option : {kComPort, kBinary, kSuppressGoAhead}) {
        ours_[option].asked = true;
        put(out, kWill, option);
    }
    for (const std::uint8_t option : {kBinary, kSuppressGoAhead}) {
        theirs_[option].asked = true;
        put(out, kDo, option);
    }
    return out;
}

// Doubles each kIac byte, so that the far end does not read data as a command: 01 FF 02 becomes 01
// FF FF 02. A zero or negative count gives an empty result.
QByteArray TelnetCodec::escape(const std::uint8_t* data, int count) {
    QByteArray out;
    out.reserve(count + 8);
    const auto* begin = reinterpret_cast<const char*>(data);
    const char* end = begin + std::max(count, 0);
    const char* at = begin;
    while (at < end) {
        const auto* iac = static_cast<const char*>(std::memchr(at, kIac, end - at));
        const char* stop = iac ? iac + 1 : end;
        out.append(at, stop - at);
        if (iac) {
            out.append(static_cast<char>(kIac));
        }
        at = stop;
    }
    return out;
}

// Only the value is escaped; the command byte goes out as it is and must not equal kIac.
QByteArray TelnetCodec::comPortCommand(std::uint8_t command, QByteArrayView value) {
    QByteArray out;
    out.append(static_cast<char>(kIac)).append(static_cast<char>(kSb));
    out.append(static_cast<char>(kComPort)).append(static_cast<char>(command));
    out.append(escape(reinterpret_cast<const std::uint8_t*>(value.data()),
                      static_cast<int>(value.size())));
    out.append(static_cast<char>(kIac)).append(static_cast<char>(kSe));
    return out;
}

// Most significant byte first: 9600 is 0x2580 and gives 00 00 25 80. A kIac byte in the result is
// doubled later, by comPortCommand().
QByteArray TelnetCodec::baudRateValue(std::uint32_t baud) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>((baud >> (8 * (3 - i))) & 0xFF);
    }
    return out;
}

void TelnetCodec::decode(QByteArrayView bytes) {
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    const auto keep = [this](const char* from, qsizetype n) {
        // Data beyond kMaxData is dropped, but parsing goes on, so commands behind it still take
        // effect.
        data_.append(from, std::min<qsizetype>(n, kMaxData - data_.size()));
    };
    // Once broken_ is set, the rest of this input and all input of later calls is ignored.
    while (at < end && !broken_) {
        if (state_ == State::Data) {
            // Runs of plain data go over whole.
            const auto* iac = static_cast<const char*>(std::memchr(at, kIac, end - at));
            const char* stop = iac ? iac : end;
            keep(at, stop - at);
            at = stop;
            if (iac) {
                state_ = State::Iac;
                ++at;
            }
            continue;
        }
        const auto b = static_cast<std::uint8_t>(*at++);
        switch (state_) {
            case State::Iac:
                if (b == kIac) {
                    const char iacByte = static_cast<char>(kIac);
                    keep(&iacByte, 1);
                    state_ = State::Data;
                } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
                    verb_ = b;
                    state_ = State::Verb;
                } else if (b == kSb) {
                    sub_.clear();
                    state_ = State::Sub;
                } else {
                    state_ = State::Data;  // NOP, go-ahead and the like mean nothing here
                }
                break;
            case State::Verb:
                command(verb_, b);
                state_ = State::Data;
                break;
            case State::Sub:
                if (b == kIac) {
                    state_ = State::SubIac;
                } else {
                    subByte(b);
                }
                break;
            case State::SubIac:
                if (b == kIac) {
                    subByte(kIac);
                    state_ = State::Sub;
                } else {
                    // IAC SE ends it; any other command ends a broken one as well.
                    subnegotiation();
                    state_ = State::Data;
                }
                break;
            case State::Data:
                break;
        }
    }
}

void TelnetCodec::subByte(std::uint8_t b) {
    // Checked before the append, so sub_ never grows past kMaxSubnegotiation, even when the end
    // mark never comes.
    if (sub_.size() >= kMaxSubnegotiation) {
        broken_ = true;
        sub_.clear();
        return;
    }
    sub_.append(static_cast<char>(b));
}

bool TelnetCodec::wantOurs(std::uint8_t option) const {
    // The client performs COM-PORT-OPTION; the server lets it.
    return (option == kComPort && role_ == Role::Client) || option == kBinary ||
           option == kSuppressGoAhead;
}

bool TelnetCodec::wantTheirs(std::uint8_t option) const {
    return (option == kComPort && role_ == Role::Server) || option == kBinary ||
           option == kSuppressGoAhead;
}

void TelnetCodec::command(std::uint8_t verb, std::uint8_t option) {
    // Agree to what we want and refuse the rest, answering only a change that we did not ask
    // for ourselves, so that two sides never answer each other's answers for ever.
    const bool theirSide = verb == kWill || verb == kWont;
    Side& side = theirSide ? theirs_[option] : ours_[option];
    const bool enable = verb == kWill || verb == kDo;
    const bool wanted = theirSide ? wantTheirs(option) : wantOurs(option);
    const bool wasAsked = side.asked;
    // A request excuses one response only. After our DO, the first WILL turns the option on
    // silently; a later WONT finds asked false and on true, so it is answered with DONT.
    side.asked = false;
    if (enable) {
        if (wanted) {
            if (!side.on && !wasAsked) {
                put(answers_, theirSide ? kDo : kWill, option);
            }
            side.on = true;
        } else {
            put(answers_, theirSide ? kDont : kWont, option);
        }
    } else {
        if (side.on && !wasAsked) {
            put(answers_, theirSide ? kDont : kWont, option);
        }
        side.on = false;
    }
    // Only the performing side decides: a client looks at DO and DONT for its own side, a server
    // at WILL and WONT from the far end.
    if (option == kComPort && theirSide == (role_ == Role::Server)) {
        comPort_ = side.on ? ComPort::Accepted : ComPort::Refused;
    }
}

void TelnetCodec::subnegotiation() {
    if (sub_.size() < 2 || static_cast<std::uint8_t>(sub_[0]) != kComPort) {
        return;
    }
    const auto code = static_cast<std::uint8_t>(sub_[1]);
    if (role_ == Role::Server) {
        if (code < comport::kServerOffset) {
            // dataSize() records how many data bytes were waiting ahead of this message. take()
            // does not adjust it, so read the replies before taking data if their order matters.
            replies_.push_back({code, sub_.mid(2), dataSize()});
        }
        return;
    }
    if (code < comport::kServerOffset) {
        return;  // a command meant for a server
    }
    // The offset is subtracted so that a reply carries the number of the command it answers:
    // kServerOffset + 1 is stored as 1.
    replies_.push_back(
        {static_cast<std::uint8_t>(code - comport::kServerOffset), sub_.mid(2), dataSize()});
}

// Bytes that do not fit stay in order for the next call; an empty buffer or a max of zero or less
// gives 0.
int TelnetCodec::take(std::uint8_t* out, int max) {
    const int n = std::min(max, dataSize());
    if (n <= 0) {
        return 0;
    }
    std::memcpy(out, data_.constData(), static_cast<std::size_t>(n));
    data_.remove(0, n);
    return n;
}

QByteArray TelnetCodec::takeAnswers() {
    return std::exchange(answers_, {});
}

std::vector<ComPortReply> TelnetCodec::takeReplies() {
    return std::exchange(replies_, {});
}

}  // namespace nocta
