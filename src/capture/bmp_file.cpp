/*
 * Builds a greyscale BMP in memory, field by field, and hands the finished bytes to
 * writeWholeFile. The sizes are worked out first, because the headers state the file length and
 * pixel offset before any pixel is written. Numbers go out byte by byte, low byte first, whatever
 * the machine's own order.
 */
#include "capture/bmp_file.h"

#include "files/atomic_file.h"

#include <cstdint>

namespace nocta {

namespace {

constexpr int kFileHeader = 14;
constexpr int kInfoHeader = 40;
constexpr int kPalette = 256 * 4;
constexpr int kPixelsPerMetre = 2834;  // 72 dots per inch

void put16(QByteArray& out, std::uint16_t v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

void put32(QByteArray& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.append(static_cast<char>((v >> shift) & 0xFF));
    }
}

}  // namespace

QByteArray encodeGreyBmp(const QImage& frame) {
    const auto width = static_cast<std::uint32_t>(frame.width());
    const auto height = static_cast<std::uint32_t>(frame.height());
    // Rows are stored in whole 4-byte words; the camera's 752 needs no fill.
    const std::uint32_t stride = (width + 3) & ~3u;
    const std::uint32_t pixelBytes = stride * height;
    // 14 + 40 + 1024 puts the pixels at byte 1078; a 752 x 288 frame then makes a file of 1078 +
    // 216576 = 217654 bytes.
    const std::uint32_t offset = kFileHeader + kInfoHeader + kPalette;

    QByteArray out;
    out.reserve(static_cast<qsizetype>(offset + pixelBytes));
    out.append("BM");
    put32(out, offset + pixelBytes);
    put16(out, 0);
    put16(out, 0);
    put32(out, offset);
    put32(out, kInfoHeader);
    put32(out, width);
    put32(out, height);  // positive: bottom-up rows
    put16(out, 1);       // planes
    put16(out, 8);       // bits per pixel
    put32(out, 0);       // no compression
    put32(out, pixelBytes);
    put32(out, kPixelsPerMetre);
    put32(out, kPixelsPerMetre);
    put32(out, 256);  // colours used
    put32(out, 0);    // important colours: all
    // Each entry is blue, green, red and a zero byte; the three colours are equal, so pixel value
    // g shows as grey g.
    for (int i = 0; i < 256; ++i) {
        const char g = static_cast<char>(i);
        out.append(g).append(g).append(g).append('\0');
    }
    for (int y = frame.height() - 1; y >= 0; --y) {
        // Only the visible width is copied, and the fill is added as zeros: a 750-pixel row gets 2
        // bytes to reach 752.
        out.append(reinterpret_cast<const char*>(frame.constScanLine(y)),
                   static_cast<qsizetype>(width));
        out.append(static_cast<qsizetype>(stride - width), '\0');
    }
    return out;
}

bool saveGreyBmp(const QImage& frame, const QString& path, QString& error) {
    return writeWholeFile(path, encodeGreyBmp(frame), LinkRule::Replace, error);
}

}  // namespace nocta
