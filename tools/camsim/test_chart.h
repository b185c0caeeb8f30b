// The camera's picture: a deterministic 752 x 288 test chart that shows the camera's settings.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "camsim/camera_state.h"
#include "camsim/picture_faults.h"

namespace nocta::camsim {

// Grey levels, row by row from the top, each row from the left: 752 x 288 bytes.
using Picture = std::vector<std::uint8_t>;

// The chart for a state: grey steps, rings and a ramp whose brightness follows exposure, gain
// and night accumulation (each doubling of the night fields doubles it, as does each further
// pixel or line summed); with the video test on, eight grey bars instead; with titles on, a line
// of text at the bottom naming the address, exposure and gain. Freezing is the caller's business
// (it keeps a copy).
Picture renderChart(const CameraState& state);

// The chart as a camera with a picture fault sees it, before the sensor's noise: the fault
// changes the scene (covered, moved, blurred), its light (dark) or adds a glare (bright); the
// video test's bars and the titles come from the camera itself and stay as they are. frozen is
// the caller's business, as freezing is.
Picture renderScene(const CameraState& state, PictureFault fault);

// Adds the sensor's noise: `level` grey levels at automatic gain, more with more gain and with
// night fields (by the square root of the fields summed). A pixel at white stays white, as a
// saturated sensor's does. The same seed gives the same noise. Nothing for the video test.
void addSensorNoise(Picture& picture, const CameraState& state, int level, std::uint64_t seed);

// The picture of the last state and fault asked for, drawn again only when either differs: a
// download takes the picture afresh each time, and drawing costs a square root per pixel.
class ChartCache {
public:
    const Picture& chart(const CameraState& state, PictureFault fault = PictureFault::none);

private:
    std::optional<CameraState> state_;
    PictureFault fault_ = PictureFault::none;
    Picture picture_;
};

// The mark a find command leaves: a white border with a black inner edge around the picture.
void drawFindMark(Picture& picture);

}  // namespace nocta::camsim
