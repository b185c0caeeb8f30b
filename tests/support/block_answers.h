#pragma once

// The answers a camera read during its last frame download, block by block: how often each
// block was asked for again before it was accepted. A busy machine may cost any block a resend;
// a test that made one block pause asks about that block alone.
#include "camsim/virtual_camera.h"
#include "camsim/wire_codes.h"

#include <map>
#include <vector>

namespace nocta::test {

// Resends per block number (1..72), from what the camera read after its last frame request
// (0xE6 0x01 and its sum, plain or addressed) up to the answer to block 72 or a stop; blocks
// never asked for again are left out.
inline std::map<int, int> resendsPerBlock(const std::vector<camsim::ReceivedByte>& received) {
    std::size_t from = received.size();
    for (std::size_t i = received.size(); i >= 3; --i) {
        if (received[i - 3].value == camsim::reqReadFrame && received[i - 2].value == 0x01) {
            from = i;
            break;
        }
    }
    std::map<int, int> resends;
    int block = 1;
    for (std::size_t i = from; i < received.size() && block <= camsim::kBlockCount; ++i) {
        const std::uint8_t b = received[i].value;
        if (b == camsim::blkResend) {
            ++resends[block];
        } else if (b == camsim::blkNext) {
            ++block;
        } else if (b == camsim::blkStop) {
            break;
        }
    }
    return resends;
}

}  // namespace nocta::test
