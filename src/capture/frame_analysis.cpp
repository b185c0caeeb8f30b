/*
 * Reads grey levels straight from the scan lines of 8-bit indexed frames, for a profile along one
 * line or a comparison of two frames. Input that does not fit gives an empty result instead of an
 * error. The comparison gathers its picture and its sums in a single pass.
 */
#include "capture/frame_analysis.h"

#include "capture/frame_image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace nocta {

std::vector<int> lineProfile(const QImage& frame, ProfileAxis axis, int index) {
    std::vector<int> levels;
    if (frame.format() != QImage::Format_Indexed8) {
        return levels;
    }
    if (axis == ProfileAxis::Row) {
        if (index < 0 || index >= frame.height()) {
            return levels;
        }
        const uchar* row = frame.constScanLine(index);
        levels.assign(row, row + frame.width());
    } else {
        if (index < 0 || index >= frame.width()) {
            return levels;
        }
        levels.reserve(static_cast<std::size_t>(frame.height()));
        for (int y = 0; y < frame.height(); ++y) {
            levels.push_back(frame.constScanLine(y)[index]);
        }
    }
    return levels;
}

std::optional<FrameDifference> frameDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull() || a.format() != QImage::Format_Indexed8 ||
        b.format() != QImage::Format_Indexed8) {
        return std::nullopt;
    }
    FrameDifference diff;
    diff.image = makeGreyFrame(a.size());
    // Starting at the opposite ends of the range -255 to 255 lets the first pixel set both.
    diff.min = 255;
    diff.max = -255;
    long long sum = 0;
    // A 752 x 288 frame can reach 216576 * 65025, about 14 thousand million, which is too large
    // for 32 bits.
    long long squares = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* ra = a.constScanLine(y);
        const uchar* rb = b.constScanLine(y);
        uchar* out = diff.image.scanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            const int d = int{ra[x]} - int{rb[x]};
            out[x] = static_cast<uchar>(std::abs(d));
            sum += d;
            squares += static_cast<long long>(d) * d;
            diff.min = std::min(diff.min, d);
            diff.max = std::max(diff.max, d);
            diff.differing += d != 0 ? 1 : 0;
        }
    }
    diff.count = a.width() * a.height();
    const auto n = static_cast<double>(diff.count);
    diff.mean = static_cast<double>(sum) / n;
    // Mean of the squares less the square of the mean: differences 3 and -1 give 5 - 1 = 4, so 2.
    // Rounding can push a result near 0 just below it, and the clamp keeps the root from being
    // nan.
    diff.stdDev =
        std::sqrt(std::max(static_cast<double>(squares) / n - diff.mean * diff.mean, 0.0));
    return diff;
}

}  // namespace nocta
