#pragma once

#include "protocol/settings_reply.h"
#include "session/line_session.h"
#include "session/transaction_hooks.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace nocta {

// The addresses to ask and how long each may take to answer: the read constant of the link
// while the scan runs (a reply of nine bytes then has 2 x 9 ms more).
struct ScanRange {
    int from = 0;
    int to = 255;
    int readTimeoutMs = 100;
};

struct FoundCamera {
    std::uint8_t address = 0;
    CameraSettings settings;
};

struct ScanHooks : TransactionHooks {
    // Whether whoever started the scan wants it to end (a cancel button, Ctrl+C).
    std::function<bool()> stopRequested;
    // Before each address is asked: the address, how many are done, how many in all.
    std::function<void(int address, int done, int total)> progress;
    // A camera has answered.
    std::function<void(const FoundCamera& camera)> found;
};

enum class ScanEnd {
    Complete,    // every address asked
    Stopped,     // stopRequested, between two addresses
    PortClosed,  // the port was closed, or went away during the scan
    Closed,      // the session closed from inside a pump: nothing more may be done
};

struct ScanOutcome {
    ScanEnd end = ScanEnd::Complete;
    std::vector<FoundCamera> found;
    // Addresses that sent something other than a settings reply: a short or a wrong one.
    std::vector<std::uint8_t> garbled;
    int asked = 0;
};

// Asks every address of the range for its settings with an addressed readback, in increasing
// order, and collects the cameras that answer. Pumps messages before each address. The link's
// standing read constant is back at 100 ms when the scan returns.
ScanOutcome runBusScan(LineSession& session, const ScanRange& range, const ScanHooks& hooks);

}  // namespace nocta
