#include "session/line_session.h"

#include "capture/frame_image.h"
#include "protocol/command_codes.h"
#include "protocol/speed_codes.h"

#include <QScopedValueRollback>
#include <QThread>

#include <span>

namespace nocta {

namespace {
constexpr unsigned long kSpeedSettleMs = 100;
// What a quiet line must outlast beyond the port's own gap between a reply's bytes.
constexpr int kQuietMarginMs = 80;
// The standing constant of a read's time-out that every exchange counts on.
constexpr int kStandingReadConstantMs = 100;
// Pauses waited out within one reply read through them; a camera that stops more often than
// this inside one reply has failed.
constexpr int kPausesPerReply = 3;
}  // namespace

LineSession::LineSession(LinkFactory createLink) : createLink_(std::move(createLink)) {}

LineSession::~LineSession() = default;

// Checks receiving_ but not running_, so a pump between a transaction's reads can still send the
// pending command.
std::optional<TickOutcome> LineSession::tick(Addressing addressing) {
    if (closing_ || receiving_) {
        return std::nullopt;
    }
    FrameWriter out = writer();
    return runSendCycle(pending_, out, addressing);
}

bool LineSession::openPort(const QString& portName, std::int32_t speed) {
    if (closing_) {
        return false;
    }
    if (!link_) {
        link_ = createLink_();
    }
    link_->SetPort(portName);
    link_->SetBaudRate(speed);
    if (!link_->active()) {
        link_->Open();
    }
    return link_->active();
}

void LineSession::setPort(const QString& portName) {
    if (link_ && !closing_) {
        link_->SetPort(portName);
    }
}

int LineSession::quietGapMs() const {
    return (link_ ? link_->readGapMs() : PortDriver::kLocalReadGapMs) + kQuietMarginMs;
}

int LineSession::lineTimeMs(int bytes) const {
    if (link_) {
        return link_->lineTimeMs(bytes);
    }
    return nocta::lineTimeMs(bytes, 9600);
}

Settled LineSession::waitForRest() {
    if (closing_ || !linkOpen() || link_->replyOwed() <= 0) {
        return {};
    }
    // The quiet counts from the last byte, and a read that ended short has waited the port's
    // gap of it already: a pause of the whole allowance still ends in time. Once the rest has
    // begun the camera is sending again, and a rest that comes short (bytes lost) ends as any
    // reply does, well before a camera waiting for its answer would give up.
    const int gap = link_->readGapMs();
    const int quiet = stallAllowanceMs_ + gap;
    const int rest = lineTimeMs(link_->replyOwed());
    const int restQuiet = quietGapMs();
    return link_->SettleRest(quiet, restQuiet, quiet + rest + rest / 4 + restQuiet);
}

void LineSession::settleBeforeRequest() {
    if (closing_ || !linkOpen()) {
        return;
    }
    // A reply that came whole is over: back-to-back exchanges on a healthy line wait for
    // nothing, unless something has come since.
    if (link_->lastReadWhole() && link_->DropWaiting() == 0) {
        return;
    }
    // The camera may be in the middle of a pause: its rest would come after the purge and be
    // read as the reply to this request.
    if (link_->replyOwed() > 0) {
        waitForRest();
        return;
    }
    const int quiet = quietGapMs();
    link_->Settle(quiet, quiet + lineTimeMs(kBlockBytes));
}

void LineSession::receiveThroughPauses(std::uint8_t* buffer, int count) {
    if (!link_) {
        return;
    }
    link_->Receive(buffer, count);
    int got = link_->received();
    for (int pause = 0; pause < kPausesPerReply && got < count && link_->replyOwed() > 0 &&
                        !closing_ && link_->active();
         ++pause) {
        // The read ended after the port's gap of quiet; the rest's first byte may take the
        // allowance on top, then it is read as any reply is.
        if (!link_->SetReadTimeout(stallAllowanceMs_)) {
            break;
        }
        link_->Receive(buffer + got, count - got);
        const int more = link_->received();
        link_->SetReadTimeout(kStandingReadConstantMs);
        if (more <= 0) {
            break;
        }
        got += more;
    }
}

ReadbackResult LineSession::readSettings(const Running& line, Addressing addressing) {
    if (!holds(line)) {
        ReadbackResult refused;
        refused.busy = true;
        return refused;
    }
    if (closing_ || !linkOpen()) {
        return {true, false, std::nullopt};
    }
    settleBeforeRequest();
    writer().SendRequestHeader(cmd::reqReadSettings, cmd::reqParam, addressing);
    link_->Receive(RxBuf.data(), cmd::settingsReplySize);
    // Must come before decoding: RxBuf is never cleared, so after a failed read it may still hold
    // an earlier reply that decodes.
    if (link_->status() < 0) {
        return {};
    }
    return {false, false, decodeSettingsReply(std::span(RxBuf.data(), cmd::settingsReplySize))};
}

bool LineSession::changeSpeed(const Running& line, std::int32_t previous, std::int32_t next,
                              Addressing addressing) {
    if (!holds(line)) {
        return false;
    }
    bool told = false;
    if (link_ && !closing_) {
        // Set before the port is checked, so a closed one still takes the new speed.
        link_->SetBaudRate(next);
        if (link_->active()) {
            // The camera still listens at the old speed: tell it there, then follow it.
            link_->SetBaudRate(previous);
            settleBeforeRequest();
            writer().SendRequestHeader(cmd::reqSetSpeed, speedCode(next).value_or(0), addressing);
            link_->SetBaudRate(next);
            told = true;
        }
    }
    QThread::msleep(kSpeedSettleMs);
    return told;
}

void LineSession::close() {
    closing_ = true;
    // A running transaction may be up the call stack, still using the link; release() then
    // destroys it.
    if (!running_) {
        link_.reset();
    }
}

bool LineSession::pumpAndGoOn(const std::function<void()>& pump) {
    if (pump) {
        pump();
    }
    return !closing_;
}

bool LineSession::pumpInsideRead(const std::function<void()>& pump) {
    // Restores the earlier value rather than false, so a pump nested in another read's pump leaves
    // the flag set for the outer one.
    const QScopedValueRollback<bool> receiving(receiving_, true);
    return pumpAndGoOn(pump);
}

void LineSession::release() {
    running_ = false;
    if (closing_) {
        link_.reset();
    }
}

}  // namespace nocta
