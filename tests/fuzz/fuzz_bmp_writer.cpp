// The BMP writer takes any 8-bit frame whose width is a multiple of 4: the header says what the
// file holds, the colour table is the grey ramp, and the rows are the frame's, bottom-up.
// Input: width / 4 - 1 (modulo 188), height - 1 (modulo 32: the rows are written one like the
// other, and small frames keep the fuzzer fast), then pixels, repeated to fill.
#include "capture/bmp_file.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>

namespace {

std::uint32_t le32(const QByteArray& b, int at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const int width = 4 * (data[0] % 188 + 1);
    const int height = data[1] % 32 + 1;
    QImage frame(width, height, QImage::Format_Indexed8);
    const std::size_t pixels = size - 2;
    for (int y = 0; y < height; ++y) {
        uchar* row = frame.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[x] = data[2 + (static_cast<std::size_t>(y) * width + x) % pixels];
        }
    }

    const QByteArray file = nocta::encodeGreyBmp(frame);
    constexpr int kPixelsAt = 54 + 256 * 4;
    FUZZ_CHECK(file.size() == kPixelsAt + width * height);
    FUZZ_CHECK(file.startsWith("BM"));
    FUZZ_CHECK(le32(file, 2) == static_cast<std::uint32_t>(file.size()));
    FUZZ_CHECK(le32(file, 10) == kPixelsAt);
    FUZZ_CHECK(le32(file, 18) == static_cast<std::uint32_t>(width));
    FUZZ_CHECK(le32(file, 22) == static_cast<std::uint32_t>(height));
    FUZZ_CHECK(le32(file, 50) == 0);  // important colours
    for (int g = 0; g < 256; ++g) {
        FUZZ_CHECK(le32(file, 54 + 4 * g) == static_cast<std::uint32_t>(g * 0x010101));
    }
    for (int y = 0; y < height; ++y) {
        const char* stored = file.constData() + kPixelsAt + (height - 1 - y) * width;
        const uchar* row = frame.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            FUZZ_CHECK(static_cast<uchar>(stored[x]) == row[x]);
        }
    }
    return 0;
}
