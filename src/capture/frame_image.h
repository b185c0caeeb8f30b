#pragma once

#include <QImage>

#include <cstdint>
#include <span>

namespace nocta {

inline constexpr int kFrameWidth = 752;
inline constexpr int kFrameHeight = 288;
// The camera sends its frame in 72 blocks of four rows, each followed by its sum.
inline constexpr int kBlockRows = 4;
inline constexpr int kFrameBlocks = kFrameHeight / kBlockRows;
inline constexpr int kBlockPixels = kBlockRows * kFrameWidth;
inline constexpr int kBlockBytes = kBlockPixels + 1;

// An 8-bit grey frame, mid grey: pixel value g is colour-table entry g, grey (g, g, g).
QImage makeGreyFrame(QSize size = {kFrameWidth, kFrameHeight});

// Whether a block's last byte is the sum, modulo 256, of its pixel bytes.
bool blockSumGood(std::span<const std::uint8_t, kBlockBytes> block);

// Paints one block's pixels into rows firstRow to firstRow + 3 of an 8-bit frame, each row from
// the left; rows past the frame's bottom are left out.
void paintBlock(QImage& frame, int firstRow, std::span<const std::uint8_t, kBlockPixels> pixels);

}  // namespace nocta
