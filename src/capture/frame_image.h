#pragma once

#include <QImage>

namespace nocta {

inline constexpr int kFrameWidth = 752;
inline constexpr int kFrameHeight = 288;

// An 8-bit grey frame, mid grey: pixel value g is colour-table entry g, grey (g, g, g).
QImage makeGreyFrame();

}  // namespace nocta
