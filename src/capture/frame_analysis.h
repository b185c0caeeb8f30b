#pragma once

#include <QImage>

#include <optional>
#include <vector>

namespace nocta {

// A line of the frame for a profile: a row (grey levels from left to right) or a column (from
// top to bottom).
enum class ProfileAxis { Row, Column };

// The grey levels along row or column `index` of an 8-bit frame; empty when there is no such
// line.
std::vector<int> lineProfile(const QImage& frame, ProfileAxis axis, int index);

// Two frames of the same size compared pixel by pixel.
struct FrameDifference {
    QImage image;  // |a - b| as an 8-bit grey frame: black where they agree
    // Figures of the signed difference a - b.
    int count = 0;
    int min = 0;
    int max = 0;
    double mean = 0.0;
    double stdDev = 0.0;
    int differing = 0;  // pixels where a and b differ
};

// Nothing when the frames differ in size or are not 8-bit.
std::optional<FrameDifference> frameDifference(const QImage& a, const QImage& b);

}  // namespace nocta
