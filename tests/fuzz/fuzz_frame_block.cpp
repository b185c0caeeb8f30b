// The block check and the painter take any block at any row: the sum is judged exactly, the
// block's four rows (those inside the frame) get its pixels, and the rows beside them, where a
// painter off by one would write, keep theirs.
// Input: two bytes of row (modulo 300, so that blocks past the bottom come up), then the block.
#include "capture/frame_image.h"
#include "fuzz_check.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nocta;
    if (size < 2) {
        return 0;
    }
    const int firstRow = (data[0] | data[1] << 8) % 300;
    std::array<std::uint8_t, kBlockBytes> block{};
    std::copy_n(data + 2, std::min(size - 2, block.size()), block.begin());

    unsigned sum = 0;
    for (int i = 0; i < kBlockPixels; ++i) {
        sum += block[i];
    }
    FUZZ_CHECK(blockSumGood(block) == ((sum & 0xFF) == block[kBlockPixels]));

    // One frame for every input, painted mid grey again after each, keeps the fuzzer fast.
    static QImage frame = makeGreyFrame();
    paintBlock(frame, firstRow, std::span(block).first<kBlockPixels>());
    const int from = std::max(firstRow - 1, 0);
    const int to = std::min(firstRow + kBlockRows + 1, kFrameHeight);
    for (int y = from; y < to; ++y) {
        uchar* row = frame.scanLine(y);
        const bool painted = y >= firstRow && y < firstRow + kBlockRows;
        for (int x = 0; x < kFrameWidth; ++x) {
            const int expected = painted ? block[(y - firstRow) * kFrameWidth + x] : 128;
            FUZZ_CHECK(row[x] == expected);
            row[x] = 128;
        }
    }
    return 0;
}
