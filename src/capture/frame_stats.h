#pragma once

#include <QImage>

#include <array>

namespace nocta {

// Grey-level figures of an 8-bit frame, to judge exposure and black level.
struct FrameStats {
    std::array<int, 256> bins{};  // pixels of each grey level
    int min = 0;
    int max = 0;
    double mean = 0.0;
};

// For an 8-bit indexed frame whose entry g is grey g (the frame the viewer shows).
FrameStats frameStats(const QImage& frame);

}  // namespace nocta
