/*
 * Fetches only the top rows of a frame by wrapping the caller's hooks: the status and paint
 * wrappers track how far the download has come, and the stop wrapper uses that to end it.
 */
#include "session/frame_rows.h"

#include "capture/frame_image.h"

namespace nocta {

DownloadOutcome downloadRows(LineSession& session, int rows,
                             const std::function<Addressing()>& addressing,
                             const std::function<int()>& fieldsPosition, const DownloadHooks& hooks,
                             QImage& frame) {
    const int wanted = blocksForRows(rows);
    int blocks = 0;
    bool started = false;
    DownloadHooks own = hooks;
    // The label must match exactly: if its text changes, started stays false and a partial
    // download runs on past the wanted rows.
    own.status = [&started, &hooks](const QString& text, Tone tone) {
        started = started || text == QLatin1String("Start OK");
        if (hooks.status) {
            hooks.status(text, tone);
        }
    };
    own.paint = [&](int firstRow, std::span<const std::uint8_t, kBlockPixels> pixels) {
        paintBlock(frame, firstRow, pixels);
        ++blocks;
        if (hooks.paint) {
            hooks.paint(firstRow, pixels);
        }
    };
    own.stopRequested = [&] {
        if (hooks.stopRequested && hooks.stopRequested()) {
            return true;
        }
        // The block just read is not yet painted, so the count lags by one: 10 rows want 3 blocks,
        // and the check below is reached with 2 counted.
        if (!started || blocks + 1 < wanted || wanted >= kFrameBlocks) {
            return false;
        }
        // The block just read is the last one wanted: stopped only once it came whole.
        const std::span<const std::uint8_t, kBlockBytes> block(session.RxBuf.data(), kBlockBytes);
        return session.link() != nullptr && session.link()->status() == lsOK && blockSumGood(block);
    };
    return runFrameDownload(session, addressing, fieldsPosition, own);
}

}  // namespace nocta
