/*
 * Translates between line speeds and the camera's one-byte codes by scanning one small table in
 * either direction, and derives the list of speeds and its text from the same table.
 */
#include "protocol/speed_codes.h"

#include <array>
#include <utility>

namespace nocta {

namespace {

constexpr std::array<std::pair<std::int32_t, std::uint8_t>, 6> kCodes{{
    {9600, 218},
    {57600, 142},
    {115200, 134},
    {230400, 130},
    {460800, 128},
    {921600, 127},
}};

// Filled at compile time from the table's first column, so the span lineSpeeds() hands out stays
// valid for the whole run and keeps the table's order.
constexpr std::array<std::int32_t, kCodes.size()> kSpeeds = [] {
    std::array<std::int32_t, kCodes.size()> out{};
    for (std::size_t i = 0; i < kCodes.size(); ++i) {
        out[i] = kCodes[i].first;
    }
    return out;
}();

}  // namespace

std::optional<std::uint8_t> speedCode(std::int32_t baud) {
    for (const auto& [speed, code] : kCodes) {
        if (speed == baud) {
            return code;
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> speedOfCode(std::uint8_t code) {
    for (const auto& [speed, c] : kCodes) {
        if (c == code) {
            return speed;
        }
    }
    return std::nullopt;
}

std::span<const std::int32_t> lineSpeeds() {
    return kSpeeds;
}

QString lineSpeedsText(const char* last) {
    QString out;
    for (std::size_t i = 0; i < kSpeeds.size(); ++i) {
        if (i > 0) {
            // `last` goes before the sixth speed only; the four gaps ahead of it get a comma.
            out += QLatin1String(i + 1 == kSpeeds.size() ? last : ", ");
        }
        out += QString::number(kSpeeds[i]);
    }
    return out;
}

}  // namespace nocta
