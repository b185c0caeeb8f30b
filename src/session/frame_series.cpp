/*
 * Times each frame from the start of the one before; the first is due at once.
 */
#include "session/frame_series.h"

#include <algorithm>

namespace nocta {

std::int64_t FrameSeries::msToNext(std::int64_t nowMs) const {
    if (started_ == 0) {
        return 0;
    }
    // With an interval of 5000 and a last start at 2000, 4500 gives 2500 and 8000 gives 0.
    return std::max<std::int64_t>(0, lastStartMs_ + plan_.intervalMs - nowMs);
}

int FrameSeries::start(std::int64_t nowMs) {
    lastStartMs_ = nowMs;
    return ++started_;
}

}  // namespace nocta
