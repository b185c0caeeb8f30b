#include "service/share_tracker.h"

#include "capture/frame_image.h"
#include "protocol/settings_reply.h"
#include "protocol/speed_codes.h"

#include <utility>

namespace nocta {

namespace {

static_assert(cmd::blockBytes == kBlockBytes && cmd::frameBlocks == kFrameBlocks);

using Clock = ShareTracker::Clock;

WireParser::Time wireTime(Clock::time_point at) {
    return std::chrono::duration_cast<WireParser::Time>(at.time_since_epoch());
}

// The client sends a header's bytes (and the loop-back's frame after its opener) with pauses of
// some ten milliseconds; one that stops for longer than a transfer survives has gone.
constexpr Clock::duration kHeaderPause = std::chrono::milliseconds(kStallAllowanceMs);

// Inside a frame the client reads each block as long as its read lasts, then waits for the
// line to fall quiet (or the block's rest to come) up to the stall allowance before it asks
// again: only a silence past both says it gave up. The camera itself forgets a download whose
// answer does not come within about a second, well inside this.
constexpr Clock::duration kFrameSilence =
    shareClientRead(cmd::blockBytes) + std::chrono::milliseconds(kStallAllowanceMs);

}  // namespace

void ShareTracker::purged() {
    parser_.purged(wireTime(last_));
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

Clock::duration ShareTracker::quietBound() const {
    if (parser_.pcMidHeader() || parser_.pcSendingLoopbackFrame()) {
        return kHeaderPause;
    }
    switch (parser_.exchange()) {
        case WireRequest::Settings:
            return shareClientRead(cmd::settingsReplySize);
        case WireRequest::Frame:
            return parser_.frameBlocks()
                       ? kFrameSilence
                       : shareClientRead(1, frameStartReadConstantMs(fieldsPosition_));
        case WireRequest::Loopback:
            return shareClientRead(cmd::loopbackEchoBytes);
        case WireRequest::SetSpeed:
        case WireRequest::None:
            break;
    }
    return {};
}

bool ShareTracker::open(Clock::time_point now) const {
    return !parser_.idle() && now - last_ < quietBound();
}

// What outlived the client's waits is over before anything new is read.
void ShareTracker::expire(Clock::time_point now) {
    if (!parser_.idle() && now - last_ >= quietBound()) {
        parser_.abandon(wireTime(now));
    }
}

void ShareTracker::clientBytes(std::span<const std::uint8_t> bytes, Clock::time_point at) {
    expire(at);
    take(parser_.pc(bytes, wireTime(at)), at);
}

void ShareTracker::lineBytes(std::span<const std::uint8_t> bytes, Clock::time_point at) {
    expire(at);
    take(parser_.camera(bytes, wireTime(at)), at);
}

void ShareTracker::take(std::span<const WireEvent> events, Clock::time_point at) {
    last_ = at;
    bool dropped = false;
    for (const WireEvent& e : events) {
        switch (e.kind) {
            case WireEventKind::Command:
                if (e.ok && e.prefixOk && e.setting != nullptr &&
                    e.setting->setting == Setting::nightFields) {
                    fieldsPosition_ = commandSetting(e.code, e.param).value.position;
                }
                break;
            case WireEventKind::RequestOpened:
                // The camera drops a request whose sum or prefix is wrong: nothing comes back.
                dropped = dropped || !e.ok || !e.prefixOk;
                break;
            case WireEventKind::SpeedAsked:
                if (e.ok && e.prefixOk) {
                    speedAsked_ = speedOfCode(e.param);
                }
                break;
            case WireEventKind::ReplyWhole:
                if (e.request == WireRequest::Settings) {
                    answered_ = true;
                    if (const auto settings = decodeSettingsReply(parser_.lastSettingsReply())) {
                        fieldsPosition_ = settings->fields.position;
                    }
                }
                break;
            case WireEventKind::BlockWhole:
            case WireEventKind::LoopbackPass:
                answered_ = true;
                break;
            default:
                break;
        }
    }
    if (dropped) {
        parser_.abandon(wireTime(at));
    }
}

}  // namespace nocta
