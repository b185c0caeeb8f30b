#pragma once

#include "capture/frame_image.h"
#include "protocol/framing.h"
#include "session/line_session.h"
#include "session/transaction_hooks.h"

#include <cstdint>
#include <functional>
#include <span>

namespace nocta {

struct DownloadHooks : TransactionHooks {
    // Whether the operator has asked the download to stop (a second press of its button).
    std::function<bool()> stopRequested;
    // An accepted block's pixels for rows firstRow to firstRow + 3, already answered.
    std::function<void(int firstRow, std::span<const std::uint8_t, kBlockPixels> pixels)> paint;
    // "ERROR" or "ERROR---" on the download button.
    std::function<void(const QString& caption)> buttonCaption;
};

enum class DownloadEnd {
    StartFailed,  // no start byte, or a wrong one: nothing to keep
    Complete,     // all 72 blocks
    Stopped,      // the operator's stop, answered after an accepted block
    RetryLimit,   // the twentieth resend request
    LineFailed,   // a read delivered nothing over a stale good sum: rows are missing
    Closed,       // the session closed from inside a pump, or the port went away: nothing more
                  // may be done, nothing is kept
};

struct DownloadOutcome {
    DownloadEnd end = DownloadEnd::StartFailed;
    int blocks = 0;   // accepted
    int retries = 0;  // resend requests
    int elapsedMs = 0;
    // Whether the accepted rows are worth a file: every end that got past the start reply.
    bool keep() const { return end != DownloadEnd::StartFailed && end != DownloadEnd::Closed; }
};

// One frame: the request, the start byte (waited for 20 x 2^fieldsPosition + 100 ms), then 72
// blocks of four rows, each answered next, stop or resend, painted and shown through the hooks.
// The caller has checked that the port is open. Pumps messages between steps and ends at once
// when the session closes meanwhile.
DownloadOutcome runFrameDownload(LineSession& session, Addressing addressing, int fieldsPosition,
                                 const DownloadHooks& hooks);

}  // namespace nocta
