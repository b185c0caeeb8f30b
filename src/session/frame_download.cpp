#include "session/frame_download.h"

#include "protocol/command_codes.h"
#include "session/exchange_times.h"
#include "texts/message_text.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <optional>
#include <utility>

namespace nocta {

namespace {

constexpr int kRetryLimit = 20;
constexpr unsigned long kStartErrorHoldMs = 700;
// Beyond the time the rest of a block takes, what a resend waits for the line to fall quiet.
constexpr int kResendMarginMs = 100;

class Download {
public:
    Download(LineSession& session, const DownloadHooks& hooks)
        : session_(session), link_(*session.link()), hooks_(hooks) {}

    DownloadOutcome run(const std::function<Addressing()>& addressing,
                        const std::function<int()>& fieldsPosition);
    // Runs while a read waits: keeps the caller's window alive and, while the start byte is
    // awaited, counts the wait down and honours a stop at once.
    bool readIdle();

private:
    void show(const QString& text, Tone tone) const {
        if (hooks_.status) {
            hooks_.status(text, tone);
        }
    }
    void caption(const QString& text) const {
        if (hooks_.buttonCaption) {
            hooks_.buttonCaption(text);
        }
    }
    bool pump() { return session_.pumpAndGoOn(hooks_.pump); }
    bool stopRequested() const { return hooks_.stopRequested && hooks_.stopRequested(); }
    // Writes one answer byte through the transmit buffer, with no pause after it.
    void answer(std::uint8_t b, bool purge) {
        session_.TxBuf[0] = b;
        const bool rs485 = session_.RS485Mode != 0;
        if (purge) {
            link_.PurgeSend(session_.TxBuf.data(), rs485, 1);
        } else {
            link_.Send(session_.TxBuf.data(), rs485, 1);
        }
    }
    // What the wait for the start byte came to.
    enum class Start { Arrived, Failed, Stopped, Closed };
    Start waitForStart(int fieldsPosition);
    // What waiting before a resend came to.
    enum class Rest {
        Passed,   // the rest of the block came and was dropped, or no more of it can come
        Stalled,  // the camera stopped mid-block for longer than the stall allowance
        Flooded,  // bytes kept coming where the block should have ended
    };
    // After a block that came wrong: lets the rest of it, still on its way, pass before asking
    // again, so that it is not read as the new copy.
    Rest settleForResend(std::int32_t status);
    void finalLabel(const DownloadOutcome& outcome) const;

    LineSession& session_;
    TSerialLink& link_;
    const DownloadHooks& hooks_;
    // The start byte's wait: when it ends, and the whole seconds last shown.
    std::optional<QDeadlineTimer> startWait_;
    QElapsedTimer startWaited_;
    int secondsShown_ = -1;
    bool stoppedWaiting_ = false;
    // The last wait before a resend ran out the stall allowance: a read that then brings
    // nothing means the camera has stopped for good.
    bool stalled_ = false;
};

// A read that delivered no byte at all (as opposed to a short or a whole one).
bool nothingArrived(std::int32_t status) {
    return status != lsOK && status != lsShortRead;
}

Download::Start Download::waitForStart(int fieldsPosition) {
    // Night mode makes the camera gather fields before it can answer.
    const int waitMs = frameStartReadConstantMs(fieldsPosition);
    link_.SetReadTimeout(waitMs);
    startWait_.emplace(waitMs);
    startWaited_.start();
    link_.Receive(session_.RxBuf.data(), 1);
    startWait_.reset();
    const bool ok = link_.status() >= 0 && session_.RxBuf[0] == cmd::frameStart;
    link_.SetReadTimeout(TSerialLink::kStandingReadConstantMs);
    if (session_.closing()) {
        return Start::Closed;
    }
    if (stoppedWaiting_) {
        return Start::Stopped;
    }
    return ok ? Start::Arrived : Start::Failed;
}

bool Download::readIdle() {
    if (!session_.pumpInsideRead(hooks_.pump)) {
        return false;
    }
    if (!startWait_) {
        return true;
    }
    if (stopRequested()) {
        stoppedWaiting_ = true;
        return false;
    }
    // Only a wait of over a second is counted down; a shorter one shows nothing new. The words
    // are few: the status label is narrow.
    if (startWaited_.elapsed() > 1000) {
        const auto seconds = static_cast<int>((startWait_->remainingTime() + 999) / 1000);
        if (seconds != secondsShown_) {
            secondsShown_ = seconds;
            show(QCoreApplication::translate("nocta::FrameDownload", "Ожидание: %1 с").arg(seconds),
                 Tone::Good);
        }
    }
    return true;
}

Download::Rest Download::settleForResend(std::int32_t status) {
    if (status == lsShortRead && link_.replyOwed() > 0) {
        if (link_.replyTimeSpent()) {
            // The camera had the time for the whole block: the bytes missing were lost on the
            // line, and it waits for its answer now (and gives up waiting after a while).
            return Rest::Passed;
        }
        // It stopped early in the block: the rest follows its pause, and must pass first.
        const Settled rest = session_.waitForRest();
        switch (rest.end) {
            case Settled::End::Owed:
                return Rest::Passed;
            case Settled::End::Quiet:
                // Some of the rest came (and the rest of it was lost), or none did at all.
                return rest.bytes > 0 ? Rest::Passed : Rest::Stalled;
            case Settled::End::Bound:
                return Rest::Flooded;
        }
    }
    // A whole block with a wrong sum, or nothing over a wrong one: whatever may still be on its
    // way is let pass, within the time the rest of a block could take.
    const int quiet = session_.quietGapMs();
    const int rest =
        session_.lineTimeMs(kBlockBytes - std::clamp(link_.received(), 0, kBlockBytes));
    return link_.Settle(quiet, quiet + rest + rest / 4 + kResendMarginMs) ? Rest::Passed
                                                                          : Rest::Flooded;
}

DownloadOutcome Download::run(const std::function<Addressing()>& addressing,
                              const std::function<int()>& fieldsPosition) {
    DownloadOutcome outcome;
    if (!pump()) {
        outcome.end = DownloadEnd::Closed;
        return outcome;
    }
    session_.settleBeforeRequest();
    QElapsedTimer clock;
    clock.start();
    // Asked for only now: the pump just run may have changed the address or the slider.
    session_.writer().SendRequestHeader(cmd::reqReadFrame, cmd::reqParam,
                                        addressing ? addressing() : Addressing{});
    const Start start = waitForStart(fieldsPosition ? fieldsPosition() : 0);
    if (start == Start::Closed) {
        outcome.end = DownloadEnd::Closed;
        return outcome;
    }
    if (start == Start::Stopped) {
        // Stopped before the frame began: nothing was asked of the camera that needs an answer.
        outcome.end = DownloadEnd::Stopped;
        outcome.elapsedMs = static_cast<int>(clock.elapsed());
        finalLabel(outcome);
        return outcome;
    }
    if (start == Start::Failed) {
        show(QStringLiteral("Error Start"), Tone::Bad);
        caption(QStringLiteral("ERROR"));
        outcome.end = pump() ? DownloadEnd::StartFailed : DownloadEnd::Closed;
        if (outcome.end == DownloadEnd::StartFailed) {
            QThread::msleep(kStartErrorHoldMs);
        }
        return outcome;
    }
    show(QStringLiteral("Start OK"), Tone::Good);
    if (!pump()) {
        outcome.end = DownloadEnd::Closed;
        return outcome;
    }

    outcome.end = DownloadEnd::Complete;
    const std::span<const std::uint8_t, kBlockBytes> block(session_.RxBuf.data(), kBlockBytes);
    while (outcome.blocks < kFrameBlocks) {
        link_.Receive(session_.RxBuf.data(), kBlockBytes);
        if (session_.closing()) {
            outcome.end = DownloadEnd::Closed;
            return outcome;
        }
        if (!link_.active()) {
            // The port went away (an adapter unplugged, a server's connection dropped): the
            // rest of the frame cannot come, and a file of it would pass old rows off as new.
            show(QStringLiteral("Port closed"), Tone::Bad);
            outcome.end = DownloadEnd::Closed;
            return outcome;
        }
        const std::int32_t status = link_.status();
        const bool afterStall = std::exchange(stalled_, false);
        // The sum is judged on whatever the buffer holds: bytes a read did not deliver keep
        // what earlier reads left there.
        const bool sumGood = blockSumGood(block);
        if (status == lsOK && sumGood) {
            const bool stop = stopRequested();
            answer(stop ? cmd::blkStop : cmd::blkNext, stop);
            const int firstRow = outcome.blocks * kBlockRows;
            if (hooks_.paint) {
                hooks_.paint(firstRow, block.first<kBlockPixels>());
            }
            ++outcome.blocks;
            show(QStringLiteral("Line %1").arg(outcome.blocks * kBlockRows), Tone::Good);
            if (stop) {
                outcome.end = DownloadEnd::Stopped;
            }
        } else if (nothingArrived(status) && (sumGood || (afterStall && !stopRequested()))) {
            // Nothing new arrived over the stale good sum of an accepted block, or after the
            // camera had already stopped mid-block past the allowance: the line has gone quiet.
            // (A stop asked for meanwhile is the operator's, and ends the download as such.)
            caption(QStringLiteral("ERROR---"));
            outcome.end = DownloadEnd::LineFailed;
            if (afterStall) {
                outcome.stalledBlock = outcome.blocks + 1;
                outcome.stallAllowanceMs = session_.stallAllowanceMs();
            }
            if (!pump()) {
                outcome.end = DownloadEnd::Closed;
                return outcome;
            }
            break;
        } else if (stopRequested()) {
            // The operator has stopped a block that came wrong: ask for nothing more.
            outcome.end = DownloadEnd::Stopped;
            break;
        } else {
            const Rest rest = settleForResend(status);
            if (session_.closing()) {
                outcome.end = DownloadEnd::Closed;
                return outcome;
            }
            if (stopRequested()) {
                // Pressed while the rest of the block was waited for.
                outcome.end = DownloadEnd::Stopped;
                break;
            }
            if (rest == Rest::Flooded) {
                // Bytes keep coming where a block's rest should have ended: the line is flooded,
                // and no resend could be told from the flood.
                caption(QStringLiteral("ERROR---"));
                outcome.end = DownloadEnd::LineFailed;
                break;
            }
            stalled_ = rest == Rest::Stalled;
            answer(cmd::blkResend, true);
            ++outcome.retries;
            show(QStringLiteral("Retry=%1").arg(outcome.retries), Tone::Good);
            if (outcome.retries == kRetryLimit) {
                // A line still silent at the last resend has failed, whatever the count says.
                outcome.end =
                    nothingArrived(status) ? DownloadEnd::LineFailed : DownloadEnd::RetryLimit;
                break;
            }
        }
        if (!pump()) {
            outcome.end = DownloadEnd::Closed;
            return outcome;
        }
        if (outcome.end == DownloadEnd::Stopped) {
            break;
        }
    }
    outcome.elapsedMs = static_cast<int>(clock.elapsed());
    finalLabel(outcome);
    return outcome;
}

// The ending decides the label, in red for a failure and in green otherwise; a stop before any
// block came is the failure of a frame that never arrived.
void Download::finalLabel(const DownloadOutcome& outcome) const {
    switch (outcome.end) {
        case DownloadEnd::Stopped:
            if (outcome.blocks > 0) {
                show(QStringLiteral("OK-Stop"), Tone::Good);
                return;
            }
            [[fallthrough]];
        case DownloadEnd::LineFailed:
            show(QStringLiteral("ERROR--- Line %1").arg(outcome.blocks * kBlockRows), Tone::Bad);
            return;
        case DownloadEnd::RetryLimit:
            show(QStringLiteral("Retry=%1").arg(outcome.retries), Tone::Bad);
            return;
        case DownloadEnd::Complete:
            if (outcome.retries != 0) {
                show(QStringLiteral("Retry=%1").arg(outcome.retries), Tone::Good);
            } else {
                const int d = outcome.elapsedMs;
                show(QStringLiteral(" Speed=%1,%2Sek").arg(d / 1000).arg((d % 1000) / 100),
                     Tone::Good);
            }
            return;
        case DownloadEnd::StartFailed:
        case DownloadEnd::Closed:
        case DownloadEnd::Busy:
            return;
    }
}

}  // namespace

QString downloadStallText(const DownloadOutcome& outcome) {
    if (outcome.stalledBlock <= 0) {
        return {};
    }
    const int ms = outcome.stallAllowanceMs;
    const QString allowance =
        ms % 1000 == 0
            ? messageText("nocta::FrameDownload", QT_TRANSLATE_NOOP("nocta::FrameDownload", "%1 с"))
                  .arg(ms / 1000)
            : messageText("nocta::FrameDownload",
                          QT_TRANSLATE_NOOP("nocta::FrameDownload", "%1 мс"))
                  .arg(ms);
    return messageText("nocta::FrameDownload",
                       QT_TRANSLATE_NOOP("nocta::FrameDownload",
                                         "камера перестала передавать более чем на %1 в блоке %2"))
        .arg(allowance)
        .arg(outcome.stalledBlock);
}

DownloadOutcome runFrameDownload(const LineSession::Running& line,
                                 const std::function<Addressing()>& addressing,
                                 const std::function<int()>& fieldsPosition,
                                 const DownloadHooks& hooks) {
    if (!line) {
        DownloadOutcome outcome;
        outcome.end = DownloadEnd::Busy;
        return outcome;
    }
    LineSession& session = line.session();
    if (session.closing() || !session.linkOpen()) {
        DownloadOutcome outcome;
        outcome.end = DownloadEnd::Closed;
        return outcome;
    }
    Download download(session, hooks);
    const TSerialLink::ReadIdleScope idle(*session.link(),
                                          [&download] { return download.readIdle(); });
    return download.run(addressing, fieldsPosition);
}

}  // namespace nocta
