// Line speeds the camera knows and the codes of the speed-change request that select them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace nocta::camsim {

// Speed in baud for a speed code, or nothing for a code the camera does not know.
std::optional<int> baudForSpeedCode(std::uint8_t code);

// Speed code for a speed in baud, or nothing for a speed the camera cannot run at.
std::optional<std::uint8_t> speedCodeForBaud(int baud);

// The speeds the camera runs at, slowest first, as messages name them: "9600, 57600, ...",
// with `last` before the last one.
std::string cameraSpeedsText(const char* last = ", ");

}  // namespace nocta::camsim
