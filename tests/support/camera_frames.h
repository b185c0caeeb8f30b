#pragma once

// Frames from a virtual camera in the same process, through its byte interface but without a
// line: the request, the start byte, then each block answered "next". For the tests and the
// bench of the picture's judgement, which need many frames fast.
#include "camsim/virtual_camera.h"
#include "camsim/wire_codes.h"
#include "capture/frame_image.h"

#include <QImage>

#include <cstring>

namespace nocta::test {

// The picture's bytes as the viewer's 8-bit grey frame.
inline QImage greyFrame(const camsim::Picture& picture) {
    QImage frame = makeGreyFrame();
    for (int y = 0; y < kFrameHeight; ++y) {
        std::memcpy(frame.scanLine(y), picture.data() + static_cast<std::size_t>(y) * kFrameWidth,
                    kFrameWidth);
    }
    return frame;
}

// One whole download; an empty picture when the camera does not send one.
inline camsim::Picture downloadFrame(camsim::VirtualCamera& camera) {
    using camsim::Clock;
    const std::uint8_t request[] = {0xE6, 0x01, 0xE7};
    camera.receive(request, Clock::now(), false);
    camsim::Picture picture;
    picture.reserve(static_cast<std::size_t>(kFrameWidth) * kFrameHeight);
    bool started = false;
    for (int block = 0; block < kFrameBlocks; ++block) {
        const auto out = camera.pendingOutput();
        const std::size_t skip = started ? 0 : 1;  // the start byte
        if (out.size() < skip + kBlockBytes || (!started && out[0] != 0xAA)) {
            return {};
        }
        started = true;
        picture.insert(picture.end(), out.begin() + static_cast<std::ptrdiff_t>(skip),
                       out.begin() + static_cast<std::ptrdiff_t>(skip + kBlockPixels));
        camera.consumeOutput(out.size(), Clock::now());
        const std::uint8_t next[] = {camsim::blkNext};
        camera.receive(next, Clock::now(), false);
    }
    return picture;
}

}  // namespace nocta::test
