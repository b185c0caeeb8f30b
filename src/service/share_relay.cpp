#include "service/share_relay.h"

#include "link/serial_link.h"
#include "link/telnet_codec.h"

#include <QThread>

#include <algorithm>
#include <span>

namespace nocta {

namespace {

// A view, not a copy: the byte array has to outlive it and stay unchanged.
std::span<const std::uint8_t> bytesOf(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

// RFC 2217 codes of what the line runs: eight data bits, no parity, one stop bit.
constexpr std::uint8_t kDataSize8 = 8;
constexpr std::uint8_t kParityNone = 1;
constexpr std::uint8_t kStopSize1 = 1;

}  // namespace

// Keeps the client's own gap, but counts it from when the last bytes really went out. Arrivals at
// 100 and 104 ms with the last send at 250 ms give 254 ms; a gap longer than kKeptGap is cut to
// it.
ShareRelay::Clock::time_point ShareRelay::replayDue(Clock::time_point lastArrival,
                                                    Clock::time_point lastSent,
                                                    Clock::time_point arrival) {
    return lastSent + std::min<Clock::duration>(arrival - lastArrival, kKeptGap);
}

ShareRelay::ShareRelay(std::unique_ptr<SharePort> port, int quietMs, bool rs485, std::int32_t speed,
                       Hooks hooks)
    : port_(std::move(port)),
      quiet_(quietMs),
      rs485_(rs485),
      hooks_(std::move(hooks)),
      speed_(speed) {}

// Speeds remembered from before mean nothing to a line just opened or closed, so both are cleared
// either way. client_ stays set until the Disconnected event comes through pump().
void ShareRelay::lineOpen(bool open) {
    port_->setLineOpen(open);
    clientSpeed_.reset();
    told_.reset();
    if (!open && client_) {
        port_->hangUp(*client_);
    }
}

void ShareRelay::camerasAt(std::int32_t baud) {
    if (baud == speed_) {
        return;
    }
    speed_ = baud;
    if (hooks_.speedChanged) {
        hooks_.speedChanged(baud);
    }
}

void ShareRelay::restoreSpeed(TSerialLink* link) {
    if (link == nullptr || link->baudRate() == speed_) {
        return;
    }
    // Read before the change, so that the hook can report both rates.
    const std::int32_t clientBaud = link->baudRate();
    link->SetBaudRate(speed_);
    if (hooks_.speedRestored) {
        hooks_.speedRestored(clientBaud, speed_);
    }
}

bool ShareRelay::lineFree(Clock::time_point now) const {
    // An event not yet handled may still put bytes on the line, so it counts as busy, as does a
    // request the tracker holds open. After that the quiet time decides: with 1000 ms and the last
    // activity at 5000, the line is free from 6000.
    if (port_->eventsWaiting() || tracker_.open(now)) {
        return false;
    }
    return now - lastActivity_ >= quiet_;
}

bool ShareRelay::clientActiveWithin(Clock::time_point now, Clock::duration span) const {
    return client_ && now - lastActivity_ < span;
}

ShareRelay::Clock::time_point ShareRelay::heldUntil(Clock::time_point now) const {
    return std::max(now, lastActivity_ + quiet_);
}

bool ShareRelay::replayEnds(std::uint64_t connection) const {
    if (hooks_.stopping && hooks_.stopping()) {
        return true;
    }
    // A client that has gone still gets the command or request it was sending finished, so the
    // cameras are not left mid-way through one; nothing after it goes out.
    return port_->gone(connection) && !tracker_.midRequest();
}

// clientSpeed_ is set only when the rate really has to change, so an empty one tells
// serviceExchangeDone() that there is nothing to put back.
void ShareRelay::serviceExchangeStarts(TSerialLink* link) {
    if (link != nullptr && link->active() && link->baudRate() != speed_) {
        clientSpeed_ = link->baudRate();
        link->SetBaudRate(speed_);
    }
}

void ShareRelay::serviceExchangeDone(TSerialLink* link) {
    if (link != nullptr && link->active()) {
        link->DropWaiting();
        if (clientSpeed_ && client_) {
            link->SetBaudRate(*clientSpeed_);
        }
        // A reply that came late, or bytes after it, would otherwise reach the client.
        if (client_) {
            startTail(link);
        }
    }
    clientSpeed_.reset();
}

void ShareRelay::startTail(TSerialLink* link) {
    const auto now = Clock::now();
    tailQuiet_ = std::chrono::milliseconds(link->readGapMs() + kTailMarginMs);
    tailUntil_ = now + tailQuiet_;
    tailBound_ = now + kTailBound;
}

void ShareRelay::pump(TSerialLink* link, std::chrono::microseconds wait) {
    const bool open = link != nullptr && link->active();
    if (open && client_) {
        fromLine(link);
    }
    if (tailUntil_) {
        // The client's next bytes wait for the service's exchange to be over on the line too.
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            std::max(*tailUntil_ - Clock::now(), Clock::duration::zero()));
        if (wait.count() > 0) {
            QThread::usleep(static_cast<unsigned long>(std::min(wait, left).count()));
        }
        if (open && client_) {
            fromLine(link);
        } else {
            tailUntil_.reset();
        }
        if (tailUntil_) {
            return;
        }
        wait = {};
    }
    for (auto event = port_->next(wait); event; event = port_->next({})) {
        handle(*event, open ? link : nullptr);
        if (open && client_) {
            fromLine(link);
        }
        // A client come in now finds the line still settling: its first bytes wait for that,
        // or the camera's answer to them would be dropped with what went before.
        if (tailUntil_) {
            return;
        }
    }
}

void ShareRelay::fromLine(TSerialLink* link) {
    const std::vector<std::uint8_t> bytes = link->TakeWaiting();
    const auto now = Clock::now();
    if (tailUntil_) {
        if (!bytes.empty()) {
            tailUntil_ = std::min(now + tailQuiet_, tailBound_);
        }
        if (now >= *tailUntil_) {
            tailUntil_.reset();
        }
        return;  // the service's, not the client's
    }
    if (bytes.empty()) {
        return;
    }
    lastActivity_ = now;
    tracker_.lineBytes(bytes, now);
    if (tracker_.takeAnswered()) {
        camerasAt(link->baudRate());
    }
    port_->sendData(*client_, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                         static_cast<qsizetype>(bytes.size())));
}

void ShareRelay::handle(const ShareEvent& event, TSerialLink* link) {
    switch (event.kind) {
        case ShareEvent::Kind::Connected:
            client_ = event.connection;
            since_ = event.at;
            lastActivity_ = event.at;
            tracker_.reset();
            told_.reset();
            if (link != nullptr) {
                // What came before the client is nobody's, and so is what is still on its way.
                link->DropWaiting();
                startTail(link);
            }
            if (hooks_.connected) {
                hooks_.connected(event.peer);
            }
            return;
        case ShareEvent::Kind::Disconnected:
            if (client_ != event.connection) {
                return;
            }
            // A speed request that went over whole moved the cameras, whether or not the client
            // followed before it left.
            if (told_) {
                camerasAt(*told_);
            }
            client_.reset();
            tailUntil_.reset();
            tracker_.reset();
            told_.reset();
            lastActivity_ = event.at;
            if (hooks_.disconnected) {
                hooks_.disconnected(std::chrono::duration<double>(event.at - since_).count(),
                                    event.why);
            }
            // A speed no camera took was the client's alone: the polls go on at the cameras'.
            restoreSpeed(link);
            return;
        case ShareEvent::Kind::Data:
            if (client_ == event.connection && !replayEnds(event.connection)) {
                passData(event, link);
            }
            return;
        case ShareEvent::Kind::ComPort:
            // A client gone wants no answers, and its line settings are its own.
            if (client_ == event.connection && !port_->gone(event.connection)) {
                comPort(event, link);
            }
            return;
    }
}

namespace {

void sleepUntil(ShareRelay::Clock::time_point due) {
    if (const auto now = ShareRelay::Clock::now(); due > now) {
        QThread::usleep(static_cast<unsigned long>(
            std::chrono::duration_cast<std::chrono::microseconds>(due - now).count()));
    }
}

}  // namespace

// lastSent_ moves on even without a link, so the replay keeps its pace while the bytes go nowhere.
void ShareRelay::send(std::span<const std::uint8_t> bytes, TSerialLink* link) {
    if (link != nullptr && !bytes.empty()) {
        link->Send(bytes.data(), rs485_, static_cast<int>(bytes.size()));
    }
    lastSent_ = Clock::now();
}

void ShareRelay::passData(const ShareEvent& event, TSerialLink* link) {
    auto due = replayDue(lastArrival_, lastSent_, event.at);
    if (tracker_.midRequest()) {
        due = std::max<Clock::time_point>(due, lastSent_ + kRequestGap);
    }
    sleepUntil(due);
    lastArrival_ = event.at;
    // Bytes that came together go on together, but for a request's: each waits its pause. The
    // client's leaving, or the service stopping, ends the replay at the next byte.
    const std::span<const std::uint8_t> bytes = bytesOf(event.bytes);
    std::size_t from = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (Clock::now() - event.at > kMaxWait && !port_->gone(event.connection)) {
            port_->cutOff(event.connection, QStringLiteral("it sent faster than the line takes "
                                                           "its bytes, for over %1 s")
                                                .arg(kMaxWait.count()));
        }
        if (replayEnds(event.connection)) {
            send(bytes.subspan(from, i - from), link);
            lastActivity_ = lastSent_;
            return;
        }
        tracker_.clientBytes(bytes.subspan(i, 1), Clock::now());
        if (tracker_.midRequest() && i + 1 < bytes.size()) {
            send(bytes.subspan(from, i + 1 - from), link);
            from = i + 1;
            sleepUntil(lastSent_ + kRequestGap);
        }
    }
    send(bytes.subspan(from), link);
    lastActivity_ = lastSent_;
    if (const auto asked = tracker_.takeSpeedAsked()) {
        // Told where the cameras listen, they go to the speed asked; the client follows next.
        if (link != nullptr && link->baudRate() == speed_) {
            told_ = asked;
        } else {
            told_.reset();
        }
    }
}

void ShareRelay::comPort(const ShareEvent& event, TSerialLink* link) {
    lastActivity_ = Clock::now();
    const QByteArray& value = event.bytes;
    const std::uint8_t first = value.isEmpty() ? 0 : static_cast<std::uint8_t>(value[0]);
    switch (event.command) {
        case comport::kSetBaudRate: {
            std::uint32_t baud = 0;
            for (const char b : value.left(4)) {
                baud = (baud << 8) | static_cast<std::uint8_t>(b);
            }
            // Zero asks what the line runs at; anything else moves the line for the client. The
            // service's polls follow when this is where a set-speed request sent the cameras.
            if (baud != 0 && link != nullptr &&
                static_cast<std::int32_t>(baud) != link->baudRate()) {
                link->SetBaudRate(static_cast<std::int32_t>(baud));
                if (told_ == static_cast<std::int32_t>(baud) && link->baudRate() == *told_) {
                    camerasAt(*told_);
                }
                told_.reset();
            }
            const auto running = static_cast<std::uint32_t>(link != nullptr ? link->baudRate() : 0);
            port_->answer(*client_, event.command, TelnetCodec::baudRateValue(running));
            return;
        }
        case comport::kSetDataSize:
            port_->answer(*client_, event.command, QByteArray(1, static_cast<char>(kDataSize8)));
            return;
        case comport::kSetParity:
            port_->answer(*client_, event.command, QByteArray(1, static_cast<char>(kParityNone)));
            return;
        case comport::kSetStopSize:
            port_->answer(*client_, event.command, QByteArray(1, static_cast<char>(kStopSize1)));
            return;
        case comport::kSetControl:
            // Flow control stays off and the modem lines are the line's own business; the
            // setting is confirmed as asked.
            port_->answer(*client_, event.command, value.left(1));
            return;
        case comport::kPurgeData:
            if (link != nullptr && (first == comport::kPurgeFromLine || first == 3)) {
                link->DropWaiting();
            }
            tracker_.purged();
            port_->answer(*client_, event.command, value.left(1));
            return;
        case comport::kSignature:
            // A request (no text) is answered; a client's own signature needs nothing. Saying
            // what this port is lets a client read with a local port's gap: nothing here packs.
            if (value.isEmpty()) {
                port_->answer(*client_, event.command,
                              QByteArray(kSharePortSignature) + " " NOCTA_VERSION);
            }
            return;
        default:
            return;  // line-state masks and the like: nothing to do on this line
    }
}

}  // namespace nocta
