// The camera's picture: a deterministic 752 x 288 test chart that shows the camera's settings.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "camsim/camera_state.h"

namespace nocta::camsim {

// Grey levels, row by row from the top, each row from the left: 752 x 288 bytes.
using Picture = std::vector<std::uint8_t>;

// The chart for a state: grey steps, rings and a ramp whose brightness follows exposure and gain;
// with the video test on, eight grey bars instead; with titles on, a line of text at the bottom
// naming the address, exposure and gain. Freezing is the caller's business (it keeps a copy).
Picture renderChart(const CameraState& state);

// The chart of the last state asked for, drawn again only when the state differs: a download
// takes the picture afresh each time, and drawing costs a square root per pixel.
class ChartCache {
public:
    const Picture& chart(const CameraState& state);

private:
    std::optional<CameraState> state_;
    Picture picture_;
};

// The mark a find command leaves: a white border with a black inner edge around the picture.
void drawFindMark(Picture& picture);

}  // namespace nocta::camsim
