// The camera's picture: a deterministic 752 x 288 test chart that shows the camera's settings.
#pragma once

#include <cstdint>
#include <vector>

#include "camsim/camera_state.h"

namespace nocta::camsim {

// Grey levels, row by row from the top, each row from the left: 752 x 288 bytes.
using Picture = std::vector<std::uint8_t>;

// The chart for a state: grey steps, rings and a ramp whose brightness follows exposure and gain;
// with the video test on, eight grey bars instead; with titles on, a line of text at the bottom
// naming the address, exposure and gain. Freezing is the caller's business (it keeps a copy).
Picture renderChart(const CameraState& state);

// The mark a find command leaves: a white border with a black inner edge around the picture.
void drawFindMark(Picture& picture);

}  // namespace nocta::camsim
