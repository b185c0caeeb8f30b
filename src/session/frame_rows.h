#pragma once

#include "session/frame_download.h"

#include <QImage>

#include <functional>

namespace nocta {

// The first `rows` rows of a frame, painted into `frame`: the download is stopped, as the panel's
// second press stops it, once the block that holds the last row has come whole (one that came
// wrong is asked for again); all 288 rows make a whole frame. `hooks` are the caller's: its
// pump, its status, its own stop (honoured as always), and its paint after this one's.
DownloadOutcome downloadRows(LineSession& session, int rows,
                             const std::function<Addressing()>& addressing,
                             const std::function<int()>& fieldsPosition, const DownloadHooks& hooks,
                             QImage& frame);

// The blocks that hold the first `rows` rows.
constexpr int blocksForRows(int rows) {
    return (rows + kBlockRows - 1) / kBlockRows;
}

}  // namespace nocta
