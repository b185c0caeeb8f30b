#include "session/frame_download.h"

#include "protocol/command_codes.h"

#include <QElapsedTimer>
#include <QThread>

namespace nocta {

namespace {

constexpr int kRetryLimit = 20;
constexpr int kStandingReadConstantMs = 100;
constexpr unsigned long kStartErrorHoldMs = 700;

class Download {
public:
    Download(LineSession& session, const DownloadHooks& hooks)
        : session_(session), link_(*session.link()), hooks_(hooks) {}

    DownloadOutcome run(const std::function<Addressing()>& addressing,
                        const std::function<int()>& fieldsPosition);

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
    bool startByteArrived(int fieldsPosition);
    void finalLabel(const DownloadOutcome& outcome) const;

    LineSession& session_;
    TSerialLink& link_;
    const DownloadHooks& hooks_;
};

// A read that delivered no byte at all (as opposed to a short or a whole one).
bool nothingArrived(std::int32_t status) {
    return status != lsOK && status != lsShortRead;
}

bool Download::startByteArrived(int fieldsPosition) {
    // Night mode makes the camera gather fields before it can answer.
    link_.SetReadTimeout(20 * (1 << fieldsPosition) + 100);
    link_.Receive(session_.RxBuf.data(), 1);
    const bool ok = link_.status() >= 0 && session_.RxBuf[0] == cmd::frameStart;
    link_.SetReadTimeout(kStandingReadConstantMs);
    return ok;
}

DownloadOutcome Download::run(const std::function<Addressing()>& addressing,
                              const std::function<int()>& fieldsPosition) {
    DownloadOutcome outcome;
    if (!pump()) {
        outcome.end = DownloadEnd::Closed;
        return outcome;
    }
    QElapsedTimer clock;
    clock.start();
    // Asked for only now: the pump just run may have changed the address or the slider.
    session_.writer().SendRequestHeader(cmd::reqReadFrame, cmd::reqParam,
                                        addressing ? addressing() : Addressing{});
    if (!startByteArrived(fieldsPosition ? fieldsPosition() : 0)) {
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
        if (!link_.active()) {
            // The port went away (an adapter unplugged, a server's connection dropped): the
            // rest of the frame cannot come, and a file of it would pass old rows off as new.
            show(QStringLiteral("Port closed"), Tone::Bad);
            outcome.end = DownloadEnd::Closed;
            return outcome;
        }
        const std::int32_t status = link_.status();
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
        } else if (nothingArrived(status) && sumGood) {
            // Nothing new arrived over the stale good sum of an accepted block: the line has
            // gone quiet.
            caption(QStringLiteral("ERROR---"));
            outcome.end = DownloadEnd::LineFailed;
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
            return;
    }
}

}  // namespace

DownloadOutcome runFrameDownload(LineSession& session,
                                 const std::function<Addressing()>& addressing,
                                 const std::function<int()>& fieldsPosition,
                                 const DownloadHooks& hooks) {
    const LineSession::Running running(session);
    if (session.closing() || !session.linkOpen()) {
        DownloadOutcome outcome;
        outcome.end = DownloadEnd::Closed;
        return outcome;
    }
    return Download(session, hooks).run(addressing, fieldsPosition);
}

}  // namespace nocta
