// The share tracker as it was before the wire parser, kept to compare the two on the
// recordings; it goes with the comparison.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

namespace nocta {

// Follows a share client's transactions from the bytes that pass, as the traffic log names
// them: a command, a settings request and its reply, a frame from its request to its last
// block (or a stop, or silence), the loop-back test, a speed change. The line is the client's
// while one is open; the service waits for the end.
class LegacyShareTracker {
public:
    using Clock = std::chrono::steady_clock;

    // A frame whose bytes stopped coming for this long is over, however the client sees it.
    static constexpr std::chrono::seconds kSilence{5};

    void purged();
    void clientBytes(std::span<const std::uint8_t> bytes, Clock::time_point at);
    void lineBytes(std::span<const std::uint8_t> bytes, Clock::time_point at);
    // The client went: nothing of its stays open.
    void reset();

    bool open(Clock::time_point now) const;
    bool frameOpen() const { return exchange_ == Exchange::Frame; }
    // The client has asked and the camera's reply is still to come.
    bool awaitingLine() const {
        return exchange_ != Exchange::None && !blockAnswer_ && clientLeft_ == 0;
    }

    // Since the last look: the speed a set-speed request that went over whole (its sum right)
    // named, and whether a camera's reply came whole (a settings reply, a frame block, the
    // loop-back echo). The line's speed is the cameras' only once one of these says so.
    std::optional<std::int32_t> takeSpeedAsked();
    bool takeAnswered();
    // The client's last byte began or went on with a request or command whose next byte the
    // camera wants after a pause.
    bool midRequest() const { return tx_ != Tx::Free || opensNext_; }

private:
    enum class Tx { Free, PrefixAddress, PrefixCheck, Param, Sum };
    enum class Exchange { None, Settings, Frame, Loopback };

    void clientByte(std::uint8_t b);
    void opened(Exchange exchange, int lineBytes, Clock::time_point at);

    Tx tx_ = Tx::Free;
    Exchange exchange_ = Exchange::None;
    bool afterPurge_ = false;
    std::uint8_t code_ = 0;
    std::uint8_t param_ = 0;
    std::uint8_t address_ = 0;
    bool addressed_ = false;
    bool request_ = false;
    std::optional<std::int32_t> speedAsked_;
    bool answered_ = false;
    bool opensNext_ = false;  // the address prefix is over; the request's opener follows
    int clientLeft_ = 0;      // bytes of the client still to come (the loop-back frame)
    int lineLeft_ = 0;        // bytes of the camera's reply still to come
    bool frameStarted_ = false;
    bool blockAnswer_ = false;
    int blocksAccepted_ = 0;
    Clock::time_point last_{};
};

}  // namespace nocta

#include "capture/frame_image.h"
#include "protocol/command_codes.h"
#include "protocol/speed_codes.h"

#include <algorithm>
#include <utility>

namespace nocta {

namespace legacy_detail {

// The loop-back test: the opener alone, then 752 pattern bytes and a blank; the camera echoes
// its marker, the pattern and the blank.
constexpr int kLoopbackFrame = kFrameWidth + 1;
constexpr int kLoopbackEcho = kLoopbackFrame + 1;

}  // namespace legacy_detail
using namespace legacy_detail;

inline void LegacyShareTracker::purged() {
    afterPurge_ = true;
}

inline void LegacyShareTracker::reset() {
    *this = LegacyShareTracker();
}

inline std::optional<std::int32_t> LegacyShareTracker::takeSpeedAsked() {
    return std::exchange(speedAsked_, std::nullopt);
}

inline bool LegacyShareTracker::takeAnswered() {
    return std::exchange(answered_, false);
}

inline bool LegacyShareTracker::open(Clock::time_point now) const {
    if (exchange_ == Exchange::None && tx_ == Tx::Free) {
        return false;
    }
    return now - last_ < kSilence;
}

inline void LegacyShareTracker::opened(Exchange exchange, int lineBytes, Clock::time_point at) {
    exchange_ = exchange;
    lineLeft_ = lineBytes;
    frameStarted_ = false;
    blockAnswer_ = false;
    blocksAccepted_ = 0;
    last_ = at;
}

inline void LegacyShareTracker::clientBytes(std::span<const std::uint8_t> bytes,
                                            Clock::time_point at) {
    last_ = at;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (clientLeft_ > 0) {
            // The loop-back frame goes over whole; the camera's echo follows it.
            const auto n = std::min<std::size_t>(bytes.size() - i, clientLeft_);
            clientLeft_ -= static_cast<int>(n);
            i += n - 1;
            continue;
        }
        clientByte(bytes[i]);
    }
}

inline void LegacyShareTracker::clientByte(std::uint8_t b) {
    const bool afterPurge = std::exchange(afterPurge_, false);
    opensNext_ = false;
    switch (tx_) {
        case Tx::PrefixAddress:
            address_ = b;
            addressed_ = true;
            tx_ = Tx::PrefixCheck;
            afterPurge_ = afterPurge;
            return;
        case Tx::PrefixCheck:
            tx_ = Tx::Free;
            opensNext_ = true;
            afterPurge_ = afterPurge;  // the request's opener follows the address
            return;
        case Tx::Param:
            param_ = b;
            tx_ = Tx::Sum;
            return;
        case Tx::Sum: {
            tx_ = Tx::Free;
            const int sum = code_ + param_ + (addressed_ ? address_ : 0);
            addressed_ = false;
            if (request_ && code_ == cmd::reqSetSpeed && b == static_cast<std::uint8_t>(sum)) {
                speedAsked_ = speedOfCode(param_);
            } else if (request_ && code_ == cmd::reqReadSettings) {
                opened(Exchange::Settings, cmd::settingsReplySize, last_);
            } else if (request_ && code_ == cmd::reqReadFrame) {
                opened(Exchange::Frame, 1, last_);
            }
            return;
        }
        case Tx::Free:
            break;
    }
    if (exchange_ == Exchange::Frame && blockAnswer_) {
        blockAnswer_ = false;
        if (b == cmd::blkNext || b == cmd::blkStop) {
            ++blocksAccepted_;
            if (b == cmd::blkStop || blocksAccepted_ >= kFrameBlocks) {
                exchange_ = Exchange::None;
                return;
            }
        } else if (b != cmd::blkResend) {
            exchange_ = Exchange::None;
            return;
        }
        lineLeft_ = kBlockBytes;
        return;
    }
    if (afterPurge &&
        (b == cmd::reqReadSettings || b == cmd::reqReadFrame || b == cmd::reqSetSpeed)) {
        code_ = b;
        request_ = true;
        tx_ = Tx::Param;
        return;
    }
    if (afterPurge && b == cmd::reqLoopback) {
        opened(Exchange::Loopback, kLoopbackEcho, last_);
        clientLeft_ = kLoopbackFrame;
        return;
    }
    if (b == cmd::AddressPrefix) {
        tx_ = Tx::PrefixAddress;
        afterPurge_ = afterPurge;
        return;
    }
    // A command: its code, parameter and sum; nothing comes back.
    code_ = b;
    request_ = false;
    tx_ = Tx::Param;
}

inline void LegacyShareTracker::lineBytes(std::span<const std::uint8_t> bytes,
                                          Clock::time_point at) {
    last_ = at;
    if (clientLeft_ > 0) {
        return;
    }
    std::size_t i = 0;
    while (i < bytes.size() && exchange_ != Exchange::None) {
        if (exchange_ == Exchange::Frame && !frameStarted_) {
            // Anything but the frame's start byte ends the request, as the client sees it.
            frameStarted_ = bytes[i++] == cmd::frameStart;
            if (!frameStarted_) {
                exchange_ = Exchange::None;
            }
            lineLeft_ = kBlockBytes;
            continue;
        }
        if (lineLeft_ <= 0) {
            return;  // bytes the client did not ask for; its time-outs deal with them
        }
        const auto n = std::min<std::size_t>(bytes.size() - i, static_cast<std::size_t>(lineLeft_));
        lineLeft_ -= static_cast<int>(n);
        i += n;
        if (lineLeft_ > 0) {
            return;
        }
        answered_ = true;
        if (exchange_ == Exchange::Frame) {
            blockAnswer_ = true;  // each block waits for the client's answer
        } else {
            exchange_ = Exchange::None;
        }
    }
}

}  // namespace nocta
