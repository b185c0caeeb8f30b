#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

namespace nocta {

// The camera's code for each line speed the speed box offers; nothing for any other speed.
std::optional<std::uint8_t> speedCode(std::int32_t baud);

// The speeds the speed box offers, slowest first.
std::span<const std::int32_t> lineSpeeds();

// The speeds as messages and help texts name them, slowest first: "9600, 57600, ..., 921600",
// or with `last` before the last one: lineSpeedsText(" or ") gives "..., 460800 or 921600".
QString lineSpeedsText(const char* last = ", ");

// The line speed a camera's speed code stands for; nothing for a code no speed has.
std::optional<std::int32_t> speedOfCode(std::uint8_t code);

}  // namespace nocta
