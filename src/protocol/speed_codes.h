#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace nocta {

// The camera's code for each line speed the speed box offers; nothing for any other speed.
std::optional<std::uint8_t> speedCode(std::int32_t baud);

// The speeds the speed box offers, slowest first.
std::span<const std::int32_t> lineSpeeds();

// The line speed a camera's speed code stands for; nothing for a code no speed has.
std::optional<std::int32_t> speedOfCode(std::uint8_t code);

}  // namespace nocta
