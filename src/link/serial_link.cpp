#include "link/serial_link.h"

#include <QScopeGuard>

#include <algorithm>
#include <vector>

namespace nocta {

namespace {

QString openFailedText() {
    return QStringLiteral("Не могу открыть порт");
}
QString getStateFailedText() {
    return QStringLiteral("Не могу получить состояние порта");
}
QString setStateFailedText() {
    return QStringLiteral("Не могу установить состояние порта");
}
QString timeoutFailedText() {
    return QStringLiteral("Не могу установить таймаут порта");
}
QString writeFailedText() {
    return QStringLiteral("Не могу записать в порт");
}
QString readFailedText() {
    return QStringLiteral("Не могу прочитать из порта");
}
QString rxEmptyText() {
    return QStringLiteral("Пустой буфер порта");
}

constexpr int kWriteMultiplier = 20;
constexpr int kWriteConstant = 1000;
// RTS goes up with this many separate requests before every RS-485 write.
constexpr int kRtsRaises = 6;

}  // namespace

TSerialLink::TSerialLink(std::unique_ptr<PortDriver> driver)
    : driver_(std::move(driver)), clock_(systemMsClock()), sleep_(systemPauseSleep()) {
    driver_->setOnLost([this] { NoticeLoss(); });
}

TSerialLink::TSerialLink(std::unique_ptr<PortDriver> driver, MsClock clock)
    : driver_(std::move(driver)), clock_(std::move(clock)) {
    driver_->setOnLost([this] { NoticeLoss(); });
}

TSerialLink::~TSerialLink() {
    driver_->setOnLost({});
    Close();
}

void TSerialLink::Open() {
    if (!driver_->open(FPort)) {
        Fail(lsOpenFailed, openFailedText());
        return;
    }
    // Whatever way this ends, a port that is not fully configured is closed again.
    const auto guard = qScopeGuard([this] {
        if (!FActive) {
            driver_->close();
        }
    });
    if (!driver_->getState()) {
        Fail(lsGetStateFailed, getStateFailedText());
        return;
    }
    if (!driver_->setState(FBaudRate, FParity)) {
        Fail(lsSetStateFailed, setStateFailedText());
        return;
    }
    driver_->setDtr(true);
    // The system raises RTS when it opens a port; on RS-485 that would leave the PC driving the
    // bus until the next command, so it goes down at once, as a disabled RTS control would.
    driver_->setRts(false);
    if (!SetReadTimeout(TSerialLink::kStandingReadConstantMs)) {
        return;  // the text is out already; FStatus stays as it was
    }
    FActive = true;
    FLastReadWhole = false;
    // A reply begun before the port was opened again is no longer awaited.
    FOwed = 0;
    FMark = clock_();
    FStatus = lsOK;
}

void TSerialLink::Close() {
    if (!FActive) {
        return;
    }
    driver_->close();
    FActive = false;
}

void TSerialLink::SetPort(const QString& name) {
    if (name == FPort) {
        return;
    }
    FPort = name;
    Reopen();
}

void TSerialLink::SetBaudRate(std::int32_t speed) {
    if (speed == FBaudRate) {
        return;
    }
    FBaudRate = speed;
    Reopen();
}

bool TSerialLink::SetReadTimeout(int readConstant) {
    CommTimeouts timeouts;
    // A port with a wider gap between a reply's bytes gets the same allowance on the whole read.
    const int gap = driver_->readGapMs();
    timeouts.ReadIntervalTimeout = gap;
    timeouts.ReadTotalTimeoutMultiplier = kReadMultiplier;
    timeouts.ReadTotalTimeoutConstant = readConstant + (gap - PortDriver::kLocalReadGapMs);
    timeouts.WriteTotalTimeoutMultiplier = kWriteMultiplier;
    timeouts.WriteTotalTimeoutConstant = kWriteConstant;
    if (!driver_->setTimeouts(timeouts)) {
        DoError(timeoutFailedText());
        return false;
    }
    return true;
}

void TSerialLink::Pause(std::uint32_t milliseconds) {
    // Ends only once the millisecond clock has moved on by more than the pause; the unsigned
    // difference stays right when the 32-bit clock wraps during the wait. Most of the wait
    // sleeps; the last fraction of a millisecond is spun, since pacing needs the edge exactly.
    const std::uint32_t start = clock_();
    for (;;) {
        const auto elapsed = static_cast<std::uint32_t>(clock_() - start);
        if (elapsed > milliseconds) {
            return;
        }
        if (sleep_) {
            sleep_(milliseconds + 1 - elapsed);
        }
    }
}

void TSerialLink::Send(const std::uint8_t* buffer, bool rs485, int count) {
    Transmit(buffer, rs485, count, false);
}

void TSerialLink::PurgeSend(const std::uint8_t* buffer, bool rs485, int count) {
    Transmit(buffer, rs485, count, true);
}

void TSerialLink::Transmit(const std::uint8_t* buffer, bool rs485, int count, bool purge) {
    if (!FActive) {
        Fail(lsWriteFailed, writeFailedText());
        return;
    }
    if (rs485) {
        RaiseRts();
    }
    if (purge) {
        driver_->purge();
    }
    WriteAndDrain(buffer, rs485, count);
    CloseIfLost();
}

void TSerialLink::Receive(std::uint8_t* buffer, int count) {
    FReceived = 0;
    FLastReadWhole = false;
    FAsked = count;
    FOwed = 0;
    FSendingMs = -1;
    if (!FActive) {
        Fail(lsReadFailed, readFailedText());
        return;
    }
    driver_->setRts(false);
    int got = 0;
    const std::uint32_t from = FMark;
    ++waiting_;
    const bool read = driver_->read(buffer, count, got);
    --waiting_;
    FMark = clock_();
    FReceived = std::max(got, 0);
    FLastReadWhole = read && got == count;
    if (read && got > 0 && got < count) {
        FOwed = count - got;
    }
    if (const qint64 since = got > 0 ? driver_->msSinceLastByte() : -1; since >= 0) {
        const auto span = static_cast<qint64>(static_cast<std::uint32_t>(FMark - from));
        FSendingMs = std::max<qint64>(span - since, 0);
    }
    if (!read) {
        Fail(lsReadFailed, readFailedText());
    } else if (got <= 0) {
        Fail(lsRxEmpty, rxEmptyText());
    } else if (got < count) {
        FStatus = lsShortRead;
    } else {
        FStatus = lsOK;
    }
    CloseIfLost();
}

bool TSerialLink::Settle(int quietMs, int boundMs) {
    std::vector<std::uint8_t> dropped;
    return SettleDriver({quietMs, boundMs, 0}, dropped).quiet();
}

Settled TSerialLink::SettleRest(int quietMs, int quietOnceBytesMs, int boundMs) {
    std::vector<std::uint8_t> dropped;
    const Settled how = SettleDriver({quietMs, boundMs, FOwed, quietOnceBytesMs}, dropped);
    if (how.quiet()) {
        FOwed = 0;
    }
    return how;
}

int TSerialLink::DropWaiting() {
    std::vector<std::uint8_t> dropped;
    SettleDriver({}, dropped);
    return static_cast<int>(dropped.size());
}

std::vector<std::uint8_t> TSerialLink::TakeWaiting() {
    std::vector<std::uint8_t> waiting;
    SettleDriver({}, waiting);
    return waiting;
}

Settled TSerialLink::SettleDriver(const SettleWait& wait, std::vector<std::uint8_t>& dropped) {
    if (!FActive) {
        return {};
    }
    ++waiting_;
    const Settled how = driver_->settle(wait, dropped);
    --waiting_;
    forgetWholeReadIf(!dropped.empty());
    CloseIfLost();
    return how;
}

int TSerialLink::lineTimeMs(int bytes) const {
    return nocta::lineTimeMs(bytes, FBaudRate);
}

bool TSerialLink::replyTimeSpent() const {
    if (FSendingMs < 0) {
        return false;
    }
    // The far end's own turnaround and the reader's wake-up only lengthen what is seen, so the
    // allowance covers timing that cannot be seen finer: the port's gap, at most a quarter of
    // the reply, at least the rounding of both figures.
    const int whole = lineTimeMs(FAsked);
    const int slack = std::max(2, std::min(driver_->readGapMs(), whole / 4));
    return FSendingMs + slack >= whole;
}

void TSerialLink::DoError(const QString& msg) {
    if (FOnError) {
        FOnError(*this, msg);
    }
}

void TSerialLink::Fail(std::int32_t status, const QString& msg) {
    // Listeners see the text while FStatus still holds the previous outcome.
    DoError(msg);
    FStatus = status;
}

void TSerialLink::Reopen() {
    if (FActive) {
        Close();
        Open();
    }
}

void TSerialLink::RaiseRts() {
    for (int i = 0; i < kRtsRaises; ++i) {
        driver_->setRts(true);
    }
}

void TSerialLink::WriteAndDrain(const std::uint8_t* buffer, bool rs485, int count) {
    int written = 0;
    if (!driver_->write(buffer, count, written) || written < count) {
        // RTS stays up in RS-485 mode; the next write or Receive drops it.
        Fail(lsWriteFailed, writeFailedText());
        return;
    }
    driver_->drain();
    FStatus = lsOK;
    if (rs485) {
        // Hold the line a little longer so the last stop bit is not cut off.
        Pause(1);
        driver_->setRts(false);
    }
    FMark = clock_();
}

void TSerialLink::CloseIfLost() {
    // A vanished device would otherwise leave the link "open" for ever: every later
    // operation would fail without the caller ever trying to open it again.
    if (FActive && driver_->deviceLost()) {
        Close();
    }
}

void TSerialLink::NoticeLoss() {
    // A loss a call already found closed the link then, and that call's caller has said so. A
    // read's idle hook may run the event loop: the read under way finds the loss itself and
    // ends, and the link is never closed under it.
    if (!FActive || waiting_ > 0 || !driver_->deviceLost()) {
        return;
    }
    const QString why = driver_->lostReason();
    Close();
    if (FOnLost) {
        FOnLost(*this, why);
    }
}

}  // namespace nocta
