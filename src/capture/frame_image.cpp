/*
 * Makes the indexed grey frame and fills it block by block as camera data arrives. blockSumGood
 * and paintBlock are independent: painting does no check of the sum.
 */
#include "capture/frame_image.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace nocta {

QImage makeGreyFrame(QSize size) {
    QImage image(size, QImage::Format_Indexed8);
    QList<QRgb> greys;
    greys.reserve(256);
    for (int i = 0; i < 256; ++i) {
        greys.append(qRgb(i, i, i));
    }
    image.setColorTable(greys);
    image.fill(128);  // mid grey until the first download
    return image;
}

bool blockSumGood(std::span<const std::uint8_t, kBlockBytes> block) {
    // The widest sum is 3008 * 255 = 767040, so unsigned can't overflow; a sum of 300 must match a
    // last byte of 44.
    const unsigned sum = std::accumulate(block.begin(), block.end() - 1, 0u);
    return static_cast<std::uint8_t>(sum & 0xFF) == block.back();
}

void paintBlock(QImage& frame, int firstRow, std::span<const std::uint8_t, kBlockPixels> pixels) {
    // At row 286 of 288 this gives 2 rows; at or past the bottom the loop copies nothing. Each row
    // copied needs a frame at least kFrameWidth wide.
    const int rows = std::min(kBlockRows, frame.height() - firstRow);
    for (int r = 0; r < rows; ++r) {
        std::memcpy(frame.scanLine(firstRow + r), pixels.data() + r * kFrameWidth, kFrameWidth);
    }
}

}  // namespace nocta
