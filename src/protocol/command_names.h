#pragma once

#include <cstdint>

namespace nocta {

// The name of a command code as the code calls it ("cmdExposure"), or nullptr for a byte that is
// no command.
const char* commandName(std::uint8_t code);

}  // namespace nocta
