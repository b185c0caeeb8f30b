#pragma once

#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>

namespace nocta {

// Grey-level figures of an 8-bit frame or a part of it, to judge exposure, gain and black level.
struct FrameStats {
    std::array<int, 256> bins{};  // pixels of each grey level
    QRect area;                   // the pixels counted, in frame coordinates
    int count = 0;
    int min = 0;
    int max = 0;
    double mean = 0.0;
    double stdDev = 0.0;  // of the pixels counted, not an estimate for a larger population
    // Pixels at 0 and at 255, where the picture is clipped.
    int atBlack() const { return bins[0]; }
    int atWhite() const { return bins[255]; }
    double shareAtBlack() const { return count > 0 ? double(bins[0]) / count : 0.0; }
    double shareAtWhite() const { return count > 0 ? double(bins[255]) / count : 0.0; }
};

// For an 8-bit indexed frame whose entry g is grey g (the frame the viewer shows). `region` is
// cut to the frame; a null region means the whole frame, a region off the frame counts nothing.
FrameStats frameStats(const QImage& frame, QRect region = {});

// The grey level below which `fraction` (0 to 1) of the counted pixels lie: the smallest level
// whose cumulative count reaches that share. 0 gives the minimum, 1 the maximum.
int percentileLevel(const FrameStats& stats, double fraction);

// The grey levels a contrast stretch spreads over black to white.
struct StretchRange {
    int low = 0;
    int high = 255;
};

// `clip` of the pixels (0 to 0.5) is let go at each end: 0 stretches minimum to maximum.
StretchRange stretchRange(const FrameStats& stats, double clip);

// The shade shown for each grey level: `low` and below black, `high` and above white, linear
// between. A range of a single level shows that level mid grey.
std::array<std::uint8_t, 256> stretchLevels(StretchRange range);

}  // namespace nocta
