#include "capture/frame_stats.h"

#include <algorithm>

namespace nocta {

FrameStats frameStats(const QImage& frame) {
    FrameStats stats;
    if (frame.isNull() || frame.format() != QImage::Format_Indexed8) {
        return stats;
    }
    for (int y = 0; y < frame.height(); ++y) {
        const uchar* row = frame.constScanLine(y);
        for (int x = 0; x < frame.width(); ++x) {
            ++stats.bins[row[x]];
        }
    }
    long long sum = 0;
    long long count = 0;
    for (int g = 0; g < 256; ++g) {
        sum += static_cast<long long>(g) * stats.bins[g];
        count += stats.bins[g];
    }
    const auto used = [](int n) { return n > 0; };
    stats.min = static_cast<int>(std::find_if(stats.bins.begin(), stats.bins.end(), used) -
                                 stats.bins.begin());
    stats.max = 255 - static_cast<int>(std::find_if(stats.bins.rbegin(), stats.bins.rend(), used) -
                                       stats.bins.rbegin());
    stats.mean = count > 0 ? static_cast<double>(sum) / static_cast<double>(count) : 0.0;
    return stats;
}

}  // namespace nocta
