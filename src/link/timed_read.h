#pragma once

#include "link/port_driver.h"

#include <cstdint>
#include <functional>
#include <vector>

#include <QtGlobal>

namespace nocta {

// What waiting for more input came to.
enum class ReadWait {
    More,    // something came in (it may turn out to hold no data byte)
    Quiet,   // nothing within the time given
    Failed,  // the port failed: the read ends with an error
};

// Where a timed read gets its bytes: `take` moves up to `max` bytes that are in already to
// `out` without waiting and says how many; `wait` waits up to `ms` milliseconds for more.
struct ReadSource {
    std::function<int(std::uint8_t* out, int max)> take;
    std::function<ReadWait(int ms)> wait;
    // Run after each take that brought bytes, once the interval's clock started again; a test
    // may hold the reader up right there.
    std::function<void()> afterTake;
    // Runs while the read waits, at least every PortDriver::kReadIdleMs; false ends the read at
    // once with what it has.
    std::function<bool()> idle;
};

// One read of `count` bytes under the Win32 time-out rules of `timeouts`: it ends when all have
// come, when more than ReadIntervalTimeout ms pass after a byte, or when the total time is up.
// False only when the port failed; `got` tells how many bytes arrived either way.
bool timedRead(const CommTimeouts& timeouts, std::uint8_t* data, int count, int& got,
               const ReadSource& source);

// Takes and drops bytes as `wait` says: until none has come for wait.quietMs, counting
// `quietAlreadyMs` of quiet before the call (since the port's last byte), or until wait.owedBytes
// have come, or until wait.boundMs pass. A port that failed counts as quiet (there is nothing
// more to wait for). Bytes waiting at the call arrived at an unknown moment and count as just
// arrived.
Settled settleLine(const SettleWait& wait, qint64 quietAlreadyMs,
                   std::vector<std::uint8_t>& dropped, const ReadSource& source);

}  // namespace nocta
