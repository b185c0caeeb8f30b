#include "link/serial_link.h"

#include <chrono>

namespace nocta {

MsClock systemMsClock() {
    // A steady clock never jumps with the wall clock; truncating it to 32 bits gives the
    // wrapping millisecond counter that Pause expects.
    return [] {
        using namespace std::chrono;
        const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch());
        return static_cast<std::uint32_t>(ms.count());
    };
}

}  // namespace nocta
