/*
 * Measures the grey levels of a frame and derives a contrast stretch from them. frameStats counts
 * pixels into 256 bins and computes its other figures from the bins alone; percentileLevel walks
 * the same bins, stretchRange asks it for two levels, and stretchLevels turns those into a lookup
 * table. A count of zero means nothing was measured, and the later steps accept it.
 */
#include "capture/frame_stats.h"

#include <algorithm>
#include <cmath>

namespace nocta {

FrameStats frameStats(const QImage& frame, QRect region) {
    FrameStats stats;
    if (frame.isNull() || frame.format() != QImage::Format_Indexed8) {
        return stats;
    }
    // isNull, not isEmpty: only a default region stands for the whole frame, while one that misses
    // the frame falls to the empty case below.
    stats.area = region.isNull() ? frame.rect() : region & frame.rect();
    if (stats.area.isEmpty()) {
        stats.area = QRect();
        return stats;
    }
    for (int y = stats.area.top(); y <= stats.area.bottom(); ++y) {
        const uchar* row = frame.constScanLine(y);
        for (int x = stats.area.left(); x <= stats.area.right(); ++x) {
            ++stats.bins[row[x]];
        }
    }
    // Sums over the 256 levels, exact in 64 bits for any frame that fits in memory.
    long long sum = 0;
    long long squares = 0;
    for (int g = 0; g < 256; ++g) {
        sum += static_cast<long long>(g) * stats.bins[g];
        squares += static_cast<long long>(g) * g * stats.bins[g];
        stats.count += stats.bins[g];
    }
    const auto used = [](int n) { return n > 0; };
    // The area holds at least one pixel here, so both searches find a used bin and n below isn't
    // zero.
    stats.min = static_cast<int>(std::find_if(stats.bins.begin(), stats.bins.end(), used) -
                                 stats.bins.begin());
    // Searched from the top: if bin 250 is the highest used one, the distance is 5 and max is 255
    // - 5.
    stats.max = 255 - static_cast<int>(std::find_if(stats.bins.rbegin(), stats.bins.rend(), used) -
                                       stats.bins.rbegin());
    const auto n = static_cast<double>(stats.count);
    stats.mean = static_cast<double>(sum) / n;
    // Computed from exact integer sums, so no cancellation worth the name at 8 bits.
    const double variance = static_cast<double>(squares) / n - stats.mean * stats.mean;
    // For a nearly flat frame rounding can push the variance just below zero, and the root would
    // then be NaN.
    stats.stdDev = std::sqrt(std::max(variance, 0.0));
    return stats;
}

int percentileLevel(const FrameStats& stats, double fraction) {
    if (stats.count == 0) {
        return 0;
    }
    const double wanted = std::clamp(fraction, 0.0, 1.0) * stats.count;
    long long below = 0;
    for (int g = 0; g < 256; ++g) {
        below += stats.bins[g];
        // Without below > 0 a fraction of 0 would stop at level 0 even when that bin is empty.
        // With 10 pixels and a fraction of 0.25, wanted is 2.5 and the level holding the third
        // pixel is returned.
        if (below > 0 && static_cast<double>(below) >= wanted) {
            return g;
        }
    }
    return stats.max;
}

StretchRange stretchRange(const FrameStats& stats, double clip) {
    // Above one half the two percentiles would change places and low could exceed high.
    clip = std::clamp(clip, 0.0, 0.5);
    return {percentileLevel(stats, clip), percentileLevel(stats, 1.0 - clip)};
}

std::array<std::uint8_t, 256> stretchLevels(StretchRange range) {
    std::array<std::uint8_t, 256> levels{};
    const int low = std::clamp(range.low, 0, 255);
    const int high = std::clamp(range.high, 0, 255);
    for (int g = 0; g < 256; ++g) {
        if (g < low) {
            levels[g] = 0;
        } else if (g > high) {
            levels[g] = 255;
        } else if (low >= high) {
            levels[g] = 128;  // nothing to spread: the one level mid grey, the rest black or white
        } else {
            // With low 50 and high 150, level 100 gives 127.5, which rounds to 128.
            levels[g] = static_cast<std::uint8_t>(
                std::lround(255.0 * (g - low) / static_cast<double>(high - low)));
        }
    }
    return levels;
}

}  // namespace nocta
