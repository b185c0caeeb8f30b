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
    Stopped,      // the operator's stop, honoured after the read it came in
    RetryLimit,   // the twentieth resend request, for blocks that came wrong
    LineFailed,   // a read delivered nothing over a stale good sum: rows are missing
    Closed,       // the session closed from inside a pump, or the port went away: nothing more
                  // may be done, nothing is kept
    Busy,         // another transaction holds the line: nothing was sent or shown
};

struct DownloadOutcome {
    DownloadEnd end = DownloadEnd::StartFailed;
    int blocks = 0;   // accepted
    int retries = 0;  // resend requests
    int elapsedMs = 0;
    // A LineFailed download whose camera stopped sending in the middle of a block for longer
    // than the stall allowance and sent nothing after the resend: that block (1..72) and the
    // allowance. 0 otherwise.
    int stalledBlock = 0;
    int stallAllowanceMs = 0;
    // Whether there are rows worth a file: at least one accepted block, whatever ended the
    // download after it. A download that accepted none would only store the older picture.
    bool keep() const { return blocks > 0 && end != DownloadEnd::Closed; }
};

// What a download that ended because the camera stopped mid-block has to say beyond its label
// ("the camera stopped sending for over 1 s in block 5"), in the language of the layers'
// messages; empty for any other ending.
QString downloadStallText(const DownloadOutcome& outcome);

// One frame: the request, the start byte (waited for 20 x 2^fieldsPosition + 100 ms), then 72
// blocks of four rows, each answered next, stop or resend, painted and shown through the hooks.
// The address, addressed mode and night-fields position are asked for when the request is
// written, after the first pump. The caller has checked that the port is open. Pumps messages
// between steps and ends at once when the session closes meanwhile.
//
// A stop asked for through the hooks is honoured after the read during which it came: a good
// block is answered with blkStop, a failed read with nothing more. The final label is red for a
// failure ("Error Start", "ERROR--- Line N", the resend limit) and green otherwise.
//
// Under the caller's hold on the line, or holding it for the frame alone.
DownloadOutcome runFrameDownload(const LineSession::Running& line,
                                 const std::function<Addressing()>& addressing,
                                 const std::function<int()>& fieldsPosition,
                                 const DownloadHooks& hooks);
inline DownloadOutcome runFrameDownload(LineSession& session,
                                        const std::function<Addressing()>& addressing,
                                        const std::function<int()>& fieldsPosition,
                                        const DownloadHooks& hooks) {
    return runFrameDownload(session.begin(), addressing, fieldsPosition, hooks);
}

}  // namespace nocta
