/*
 * Runs settings readbacks and speed changes over one serial link, which openPort creates on first
 * use. Both settle the line, then write a header through writer(); a readback goes on to receive
 * into RxBuf and decode from there. Three flags steer the work: running_ marks the line as held,
 * receiving_ marks a pump inside a read, and closing_ bars new requests and, while a transaction
 * runs, leaves the link to be destroyed on release.
 */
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
    const std::int64_t baud = link_ && link_->baudRate() > 0 ? link_->baudRate() : 9600;
    // Adding baud - 1 rounds up: 6 bytes at 9600 are 600000 / 9600 = 62.5, so 63 ms. The product
    // is 64-bit so that a large count cannot overflow it.
    return static_cast<int>((std::int64_t{bytes} * 10 * 1000 + baud - 1) / baud);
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
    const int quiet = quietGapMs();
    link_->Settle(quiet, quiet + lineTimeMs(kBlockBytes));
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
