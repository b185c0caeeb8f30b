/*
 * Follows a share client's traffic in both directions to tell whether one of its transactions is
 * open. The client's bytes run through a small state machine that picks out address prefixes,
 * requests, commands and block answers; a request that expects a reply opens an exchange with a
 * count of line bytes due. The line's bytes count that down and mark the reply as whole. Purges
 * and bytes must be reported in the order they passed, as each is judged by what came before.
 */
#include "service/share_tracker.h"

#include "capture/frame_image.h"
#include "protocol/command_codes.h"
#include "protocol/speed_codes.h"

#include <algorithm>
#include <utility>

namespace nocta {

namespace {

// The loop-back test: the opener alone, then 752 pattern bytes and a blank; the camera echoes
// its marker, the pattern and the blank.
constexpr int kLoopbackFrame = kFrameWidth + 1;
constexpr int kLoopbackEcho = kLoopbackFrame + 1;

}  // namespace

// Only the first byte after a purge, or after an address prefix that itself follows one, can open
// a request. The same byte elsewhere is taken as a command's code.
void ShareTracker::purged() {
    afterPurge_ = true;
}

void ShareTracker::reset() {
    *this = ShareTracker();
}

std::optional<std::int32_t> ShareTracker::takeSpeedAsked() {
    return std::exchange(speedAsked_, std::nullopt);
}

bool ShareTracker::takeAnswered() {
    return std::exchange(answered_, false);
}

// Each byte from either side restarts the silence, so a half-sent command or a reply that never
// comes holds the line for five seconds after the last byte, not for good.
bool ShareTracker::open(Clock::time_point now) const {
    if (exchange_ == Exchange::None && tx_ == Tx::Free) {
        return false;
    }
    return now - last_ < kSilence;
}

void ShareTracker::opened(Exchange exchange, int lineBytes, Clock::time_point at) {
    exchange_ = exchange;
    lineLeft_ = lineBytes;
    frameStarted_ = false;
    blockAnswer_ = false;
    blocksAccepted_ = 0;
    last_ = at;
}

void ShareTracker::clientBytes(std::span<const std::uint8_t> bytes, Clock::time_point at) {
    last_ = at;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (clientLeft_ > 0) {
            // The loop-back frame goes over whole; the camera's echo follows it.
            const auto n = std::min<std::size_t>(bytes.size() - i, clientLeft_);
            clientLeft_ -= static_cast<int>(n);
            // The loop adds one more: with 753 bytes due and 300 in hand, 453 stay due and the
            // index stops at 299.
            i += n - 1;
            continue;
        }
        clientByte(bytes[i]);
    }
}

void ShareTracker::clientByte(std::uint8_t b) {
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
            // The total is compared by its low byte: 300 matches a sum byte of 44. An address sent
            // ahead counts in it, then is forgotten.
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
    // Looked at before openers and commands, because the byte after a whole block is the client's
    // answer to it. Next and stop accept the block; a resend makes a block's bytes due again
    // without counting it.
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

void ShareTracker::lineBytes(std::span<const std::uint8_t> bytes, Clock::time_point at) {
    last_ = at;
    if (clientLeft_ > 0) {
        return;
    }
    // One read may hold the start byte and part of a block, so the loop goes on within the chunk.
    // A nine-byte settings reply that comes as 4 and 5 bytes leaves 5 due, then 0, and only then
    // counts as answered.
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
