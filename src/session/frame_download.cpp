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

    DownloadOutcome run(Addressing addressing, int fieldsPosition);

private:
    void show(const QString& text, Tone tone = Tone::Keep) const {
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
    void finalLabel(DownloadOutcome& outcome) const;

    LineSession& session_;
    TSerialLink& link_;
    const DownloadHooks& hooks_;
};

bool Download::startByteArrived(int fieldsPosition) {
    // Night mode makes the camera gather fields before it can answer.
    link_.SetReadTimeout(20 * (1 << fieldsPosition) + 100);
    link_.Receive(session_.RxBuf.data(), 1);
    const bool ok = link_.status() >= 0 && session_.RxBuf[0] == cmd::frameStart;
    link_.SetReadTimeout(kStandingReadConstantMs);
    return ok;
}

DownloadOutcome Download::run(Addressing addressing, int fieldsPosition) {
    DownloadOutcome outcome;
    if (!pump()) {
        outcome.end = DownloadEnd::Closed;
        return outcome;
    }
    QElapsedTimer clock;
    clock.start();
    session_.writer().SendRequestHeader(cmd::reqReadFrame, cmd::reqParam, addressing);
    if (!startByteArrived(fieldsPosition)) {
        show(QStringLiteral("Error Start"));
        caption(QStringLiteral("ERROR"));
        outcome.end = pump() ? DownloadEnd::StartFailed : DownloadEnd::Closed;
        if (outcome.end == DownloadEnd::StartFailed) {
            QThread::msleep(kStartErrorHoldMs);
        }
        return outcome;
    }
    show(QStringLiteral("Start OK"));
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
        bool last = false;
        if (status == lsOK && sumGood) {
            last = stopRequested();
            answer(last ? cmd::blkStop : cmd::blkNext, last);
            const int firstRow = outcome.blocks * kBlockRows;
            if (hooks_.paint) {
                hooks_.paint(firstRow, block.first<kBlockPixels>());
            }
            ++outcome.blocks;
            show(QStringLiteral("Line %1").arg(outcome.blocks * kBlockRows));
            if (last) {
                outcome.end = DownloadEnd::Stopped;
            }
        } else if (status == lsOK || status == lsShortRead || !sumGood) {
            answer(cmd::blkResend, true);
            ++outcome.retries;
            show(QStringLiteral("Retry=%1").arg(outcome.retries));
            if (outcome.retries == kRetryLimit) {
                outcome.end = DownloadEnd::RetryLimit;
                break;
            }
        } else {
            // Nothing new arrived, and the stale buffer still passes its sum: the line has
            // gone quiet after an accepted block.
            caption(QStringLiteral("ERROR---"));
            outcome.end = DownloadEnd::LineFailed;
            if (!pump()) {
                outcome.end = DownloadEnd::Closed;
                return outcome;
            }
            break;
        }
        if (!pump()) {
            outcome.end = DownloadEnd::Closed;
            return outcome;
        }
        if (last) {
            break;
        }
    }
    outcome.elapsedMs = static_cast<int>(clock.elapsed());
    finalLabel(outcome);
    return outcome;
}

void Download::finalLabel(DownloadOutcome& outcome) const {
    if (stopRequested()) {
        show(QStringLiteral("OK-Stop"));
    } else if (outcome.retries != 0) {
        show(QStringLiteral("Retry=%1").arg(outcome.retries));
    } else if (outcome.end == DownloadEnd::LineFailed) {
        // Rows are missing: say so, not the time of a frame that did not arrive whole.
        show(QStringLiteral("ERROR--- Line %1").arg(outcome.blocks * kBlockRows), Tone::Bad);
    } else {
        const int d = outcome.elapsedMs;
        show(QStringLiteral(" Speed=%1,%2Sek").arg(d / 1000).arg((d % 1000) / 100));
    }
}

}  // namespace

DownloadOutcome runFrameDownload(LineSession& session, Addressing addressing, int fieldsPosition,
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
