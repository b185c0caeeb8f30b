#pragma once

#include "link/network_port.h"
#include "link/serial_link.h"
#include "protocol/wire_parser.h"
#include "session/exchange_times.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

namespace nocta {

// How long a share client may wait for a read of `bytes` under the read constant `readConstant`:
// it may sit behind a network port that allows the widest gap between a reply's bytes.
constexpr std::chrono::steady_clock::duration shareClientRead(
    int bytes, int readConstant = TSerialLink::kStandingReadConstantMs) {
    return std::chrono::milliseconds(
        TSerialLink::readTotalMs(bytes, readConstant, NetworkPort::kMaxGapMs));
}

// Follows a share client's transactions from the bytes that pass, read by the wire parser: a
// command, a settings request and its reply, a frame from its request to its last block (or a
// stop), the loop-back test, a speed change. The line is the client's while one is open; the
// service waits for the end.
//
// A transaction is over when the client's own waits for it are: each state stays open without a
// byte either way only as long as the client (the session's transactions on the slowest network
// port) may still wait and then go on; a frame as long as its block reads and the stall they
// survive, so a camera pausing inside a block never lets a poll in. Junk that makes no command or
// request, and a request the camera drops (its sum or prefix wrong), open nothing.
class ShareTracker {
public:
    using Clock = std::chrono::steady_clock;

    // How long a frame request stays open without its start byte, as the client waits for it at
    // night fields 0 (the client's readbacks tell the tracker when the camera gathers more).
    static constexpr Clock::duration kSilence = shareClientRead(1, frameStartReadConstantMs(0));

    void purged();
    void clientBytes(std::span<const std::uint8_t> bytes, Clock::time_point at);
    void lineBytes(std::span<const std::uint8_t> bytes, Clock::time_point at);
    // The client went: nothing of its stays open.
    void reset();

    bool open(Clock::time_point now) const;
    bool frameOpen() const { return parser_.frameOpen(); }
    // The client has asked and the camera's reply is still to come.
    bool awaitingLine() const { return parser_.cameraDue(); }
    // How long what is under way stays open without a byte either way; zero when nothing is.
    Clock::duration quietBound() const;

    // Since the last look: the speed a set-speed request that went over whole (its sum right)
    // named, and whether a camera's reply came whole (a settings reply, a frame block, the
    // loop-back echo). The line's speed is the cameras' only once one of these says so.
    std::optional<std::int32_t> takeSpeedAsked();
    bool takeAnswered();
    // The client's last byte began or went on with a request or command whose next byte the
    // camera wants after a pause (a byte of no known command counts as a command's code here:
    // its pauses are kept, though it opens nothing).
    bool midRequest() const { return parser_.pcMayBeMidCommand(); }

private:
    void expire(Clock::time_point now);
    void take(std::span<const WireEvent> events, Clock::time_point at);

    WireParser parser_;
    Clock::time_point last_{};
    int fieldsPosition_ = 0;  // the camera's night fields, as the client last saw them
    std::optional<std::int32_t> speedAsked_;
    bool answered_ = false;
};

}  // namespace nocta
