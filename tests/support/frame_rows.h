#pragma once

// A frame's pixels, top row first, as the virtual camera's picture holds them: what a frame file,
// the viewer's image or a picture read back by Qt is compared with.
#include "capture/frame_image.h"

#include <QFile>
#include <QImage>

#include <cstdint>
#include <vector>

namespace nocta::test {

using FrameRows = std::vector<std::uint8_t>;

// The panel's frame file: 1078 bytes of header and colour table, then the rows bottom-up.
inline constexpr int kFramePixelsAt = 1078;
inline constexpr qint64 kFrameFileBytes =
    kFramePixelsAt + static_cast<qint64>(kFrameWidth) * kFrameHeight;

// The picture in the frame file at `path`; empty when there is no such file or it is not a whole
// frame file long, so that a cut file never compares equal to a picture.
inline FrameRows frameFileRows(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() != kFrameFileBytes) {
        return {};
    }
    const QByteArray b = f.readAll();
    if (b.size() != kFrameFileBytes) {
        return {};
    }
    FrameRows rows;
    rows.reserve(static_cast<std::size_t>(kFrameWidth) * kFrameHeight);
    for (int y = kFrameHeight - 1; y >= 0; --y) {
        const char* row = b.constData() + kFramePixelsAt + y * kFrameWidth;
        rows.insert(rows.end(), row, row + kFrameWidth);
    }
    return rows;
}

// The bytes of an 8-bit image of a frame's size (the viewer's, or a file Qt read and the test
// made grey), top row first; empty for any other image.
inline FrameRows imageRows(const QImage& image) {
    if (image.size() != QSize(kFrameWidth, kFrameHeight) || image.depth() != 8) {
        return {};
    }
    FrameRows rows;
    rows.reserve(static_cast<std::size_t>(kFrameWidth) * kFrameHeight);
    for (int y = 0; y < kFrameHeight; ++y) {
        rows.insert(rows.end(), image.constScanLine(y), image.constScanLine(y) + kFrameWidth);
    }
    return rows;
}

}  // namespace nocta::test
