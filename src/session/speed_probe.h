#pragma once

#include "session/line_session.h"
#include "session/transaction_hooks.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace nocta {

struct SpeedTry {
    std::int32_t speed = 0;
    bool answered = false;
    qint64 elapsedMs = 0;  // reopening the port at the speed, the request and the wait
};

struct ProbeHooks : TransactionHooks {
    // Whether whoever started the probe wants it to end (a cancel button, Ctrl+C).
    std::function<bool()> stopRequested;
    // Before each speed is tried: the speed, how many were tried, how many in all.
    std::function<void(std::int32_t speed, int done, int total)> progress;
    // After each speed.
    std::function<void(const SpeedTry& tried)> tried;
};

enum class ProbeEnd {
    Found,       // a camera answered at `speed`; the link runs at it now
    NoAnswer,    // every speed tried, none answered; the link is back at the speed it had
    Stopped,     // stopRequested, between two speeds; the link is back at the speed it had
    PortClosed,  // the port was closed, or could not be reopened at a speed
    SpeedFixed,  // the port's speed is set by a serial server: only its own speed was tried
    Closed,      // the session closed from inside a pump: nothing more may be done
    Busy,        // another transaction holds the line: nothing was sent
};

struct ProbeOutcome {
    ProbeEnd end = ProbeEnd::NoAnswer;
    std::int32_t speed = 0;                  // Found: the speed that answered
    std::optional<CameraSettings> settings;  // Found, or SpeedFixed with an answer
    std::vector<SpeedTry> tries;
};

// Finds the speed a camera runs at: a settings readback at the link's present speed, then at each
// other of `speeds` in their order, until a camera answers. Nothing else is sent: no speed change
// request. Pumps messages before each speed. Under the caller's hold on the line, or holding it
// for the probe alone.
ProbeOutcome probeSpeed(const LineSession::Running& line, std::span<const std::int32_t> speeds,
                        Addressing addressing, const ProbeHooks& hooks);
inline ProbeOutcome probeSpeed(LineSession& session, std::span<const std::int32_t> speeds,
                               Addressing addressing, const ProbeHooks& hooks) {
    return probeSpeed(session.begin(), speeds, addressing, hooks);
}

}  // namespace nocta
