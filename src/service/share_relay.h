#pragma once

#include "protocol/framing.h"
#include "service/share_port.h"
#include "service/share_tracker.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace nocta {

class TSerialLink;

// The line's side of a share port, run on the line's thread between the service's own
// exchanges: the client's bytes go to the line with the gaps they came with, the line's bytes
// go back, the client's port settings and purges are done on the line and answered as ser2net
// answers them. It says when the line is free for the service: no transaction of the client's
// open, and the client quiet for its quiet time.
class ShareRelay {
public:
    using Clock = std::chrono::steady_clock;
    struct Hooks {
        std::function<void(const QString& peer)> connected;
        // `why`: the port let it go (it did not read, or sent faster than the line takes), or
        // empty when it left.
        std::function<void(double heldSeconds, const QString& why)> disconnected;
        // The cameras took a new speed: the service's exchanges run there from now on.
        std::function<void(std::int32_t baud)> speedChanged;
        // The client left the line at another speed; it is back at the cameras' one.
        std::function<void(std::int32_t clientBaud, std::int32_t baud)> speedRestored;
        // The service is stopping: a replay of the client's bytes ends at the next byte.
        std::function<bool()> stopping;
    };

    // `speed`: the speed the cameras answer at, the line's own when no client is on.
    ShareRelay(std::unique_ptr<SharePort> port, int quietMs, bool rs485, std::int32_t speed,
               Hooks hooks);

    // When a client byte that arrived at `arrival` may go to the line, the one before it having
    // arrived at `lastArrival` and gone at `lastSent`. Bytes held back behind the service's
    // exchange keep the gap they came with, up to kKeptGap: the camera counts on the pauses
    // between a request's bytes. A longer pause (the client waiting for a reply) is kept at
    // least that long, so the delay a held byte took is not handed on to every byte after it.
    static Clock::time_point replayDue(Clock::time_point lastArrival, Clock::time_point lastSent,
                                       Clock::time_point arrival);
    static constexpr std::chrono::milliseconds kKeptGap{20};
    // The least pause between a request's (or command's) bytes. The client keeps it, but its
    // bytes may reach this side together when the machine is busy: the pause is made again.
    static constexpr std::chrono::milliseconds kRequestGap{kBytePauseMs};
    // The service's exchange is over on the line once it has been quiet for the port's read gap
    // and this margin, or after kTailBound at the most (a line that never falls quiet).
    static constexpr int kTailMarginMs = 30;
    static constexpr std::chrono::milliseconds kTailBound{500};
    // A client's bytes that have waited this long for the line come faster than it can take them
    // (a flood): the client is let go.
    static constexpr std::chrono::seconds kMaxWait{5};

    // Passes on what waits either way, waiting up to `wait` for the client's next event.
    void pump(TSerialLink* link, std::chrono::microseconds wait);
    bool clientConnected() const { return client_.has_value(); }
    // How long the line's thread may wait for the client's next event while one is on. The
    // line's bytes for the client are looked at between such waits: while the client waits for
    // the camera (each of a frame's 72 blocks), a short slice keeps them from lying there.
    std::chrono::microseconds slice() const {
        return tracker_.awaitingLine() ? kAwaitingSlice : kClientSlice;
    }
    static constexpr std::chrono::microseconds kClientSlice{1000};
    static constexpr std::chrono::microseconds kAwaitingSlice{200};
    // The client connected or wrote while the service held the line.
    bool clientWaiting() const { return port_->eventsWaiting(); }
    // Whether the service may start one exchange now.
    bool lineFree(Clock::time_point now) const;
    // A connected client that used the line within `span`: no long request starts meanwhile.
    bool clientActiveWithin(Clock::time_point now, Clock::duration span) const;
    // The client's last byte either way, or its last command.
    Clock::time_point lastActivity() const { return lastActivity_; }
    // Until when the client is likely to hold the line, as far as can be told now.
    Clock::time_point heldUntil(Clock::time_point now) const;
    // Around an exchange of the service's. The service speaks at the cameras' speed, whatever
    // the client set; after it, the client's speed is back, and what the line still brings is
    // the service's, never the client's.
    void serviceExchangeStarts(TSerialLink* link);
    void serviceExchangeDone(TSerialLink* link);
    // The speed the cameras answer at.
    std::int32_t speed() const { return speed_; }
    // The line opened or went away; a client of a line gone is hung up on.
    void lineOpen(bool open);

private:
    void handle(const ShareEvent& event, TSerialLink* link);
    void passData(const ShareEvent& event, TSerialLink* link);
    void send(std::span<const std::uint8_t> bytes, TSerialLink* link);
    void comPort(const ShareEvent& event, TSerialLink* link);
    void fromLine(TSerialLink* link);
    void camerasAt(std::int32_t baud);
    void restoreSpeed(TSerialLink* link);
    // From now on the line's bytes are dropped until it has been quiet for its gap.
    void startTail(TSerialLink* link);
    // The replay of the client's bytes must end: the client has gone or the service stops.
    bool replayEnds(std::uint64_t connection) const;

    std::unique_ptr<SharePort> port_;
    std::chrono::milliseconds quiet_;
    bool rs485_;
    Hooks hooks_;
    ShareTracker tracker_;
    // The client owns the line's speed while it is on; the service's polls follow a speed only
    // once a camera took it: it answered there, or was told to go there while it listened.
    std::int32_t speed_;
    std::optional<std::int32_t> told_;  // a set-speed request went over at speed_, naming this
    std::optional<std::int32_t> clientSpeed_;  // set aside while the service speaks
    std::optional<std::uint64_t> client_;
    Clock::time_point since_{};
    Clock::time_point lastActivity_{};  // the client's last byte either way, or its command
    // Replaying held bytes: when the last client byte arrived and when it went to the line.
    Clock::time_point lastArrival_{};
    Clock::time_point lastSent_{};
    // After an exchange of the service's, what the line still brings is the service's: dropped
    // until the line has been quiet this long, and the client's bytes wait for that.
    std::optional<Clock::time_point> tailUntil_;
    Clock::duration tailQuiet_{};
    Clock::time_point tailBound_{};
};

}  // namespace nocta
