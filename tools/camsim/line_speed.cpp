/*
 * Maps the camera's line speeds to their request codes and back through one small table, which
 * also supplies the list of speeds that messages print.
 */
#include "camsim/line_speed.h"

#include <array>
#include <utility>

namespace nocta::camsim {

namespace {

// Kept slowest first, because cameraSpeedsText() prints the rows in this order.
constexpr std::array<std::pair<int, std::uint8_t>, 6> kSpeeds{{
    {9600, 218},
    {57600, 142},
    {115200, 134},
    {230400, 130},
    {460800, 128},
    {921600, 127},
}};

}  // namespace

std::optional<int> baudForSpeedCode(std::uint8_t code) {
    for (const auto& [baud, c] : kSpeeds) {
        if (c == code) {
            return baud;
        }
    }
    return std::nullopt;
}

std::optional<std::uint8_t> speedCodeForBaud(int baud) {
    for (const auto& [b, code] : kSpeeds) {
        if (b == baud) {
            return code;
        }
    }
    return std::nullopt;
}

std::string cameraSpeedsText(const char* last) {
    std::string out;
    for (std::size_t i = 0; i < kSpeeds.size(); ++i) {
        // With " or " as last, the text ends in "460800 or 921600".
        if (i > 0) {
            out += i + 1 == kSpeeds.size() ? last : ", ";
        }
        out += std::to_string(kSpeeds[i].first);
    }
    return out;
}

}  // namespace nocta::camsim
