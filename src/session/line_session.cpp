#include "session/line_session.h"

#include "protocol/command_codes.h"
#include "protocol/speed_codes.h"

#include <QThread>

#include <span>

namespace nocta {

namespace {
constexpr unsigned long kSpeedSettleMs = 100;
}

LineSession::LineSession(LinkFactory createLink) : createLink_(std::move(createLink)) {}

LineSession::~LineSession() = default;

std::optional<TickOutcome> LineSession::tick(Addressing addressing) {
    if (closing_) {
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

ReadbackResult LineSession::readSettings(Addressing addressing) {
    if (closing_ || !linkOpen()) {
        return {true, std::nullopt};
    }
    const Running running(*this);
    writer().SendRequestHeader(cmd::reqReadSettings, cmd::reqParam, addressing);
    link_->Receive(RxBuf.data(), cmd::settingsReplySize);
    if (link_->status() < 0) {
        return {};
    }
    return {false, decodeSettingsReply(std::span(RxBuf.data(), cmd::settingsReplySize))};
}

bool LineSession::changeSpeed(std::int32_t previous, std::int32_t next, Addressing addressing) {
    bool told = false;
    if (link_ && !closing_) {
        const Running running(*this);
        link_->SetBaudRate(next);
        if (link_->active()) {
            // The camera still listens at the old speed: tell it there, then follow it.
            link_->SetBaudRate(previous);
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
    if (running_ == 0) {
        link_.reset();
    }
}

bool LineSession::pumpAndGoOn(const std::function<void()>& pump) {
    if (pump) {
        pump();
    }
    return !closing_;
}

void LineSession::leave() {
    if (--running_ == 0 && closing_) {
        link_.reset();
    }
}

}  // namespace nocta
