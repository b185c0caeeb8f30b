#include "link/serial_link.h"

#include <chrono>
#include <thread>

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

PauseSleep systemPauseSleep() {
    return [](std::uint32_t ms) {
        using namespace std::chrono;
        // The clock above ticks at each whole millisecond of the steady clock: wake a little
        // before the tick that ends the wait and let the caller spin across it.
        constexpr auto kSpinMargin = microseconds(300);
        const auto now = steady_clock::now();
        const auto tick = time_point_cast<milliseconds>(now) + milliseconds(ms);
        if (tick - now > kSpinMargin) {
            std::this_thread::sleep_until(tick - kSpinMargin);
        }
    };
}

}  // namespace nocta
