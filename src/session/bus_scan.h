#pragma once

#include "protocol/address_list.h"
#include "protocol/settings_reply.h"
#include "session/line_session.h"
#include "session/transaction_hooks.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace nocta {

// The addresses to ask and how long each may take to answer: the read constant of the link
// while the scan runs (a reply of nine bytes then has 2 x 9 ms more).
struct ScanRange : AddressRange {
    int readTimeoutMs = 100;
};

struct FoundCamera {
    std::uint8_t address = 0;
    CameraSettings settings;
};

// An address that answered with a settings reply no camera sends.
struct ImplausibleReply {
    std::uint8_t address = 0;
    QString why;  // the first value out of its range: "exposure 255 is out of 0..15"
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
    Busy,        // another transaction holds the line: nothing was sent
};

struct ScanOutcome {
    ScanEnd end = ScanEnd::Complete;
    std::vector<FoundCamera> found;
    // Addresses that sent something other than a settings reply: a short or a wrong one.
    std::vector<std::uint8_t> garbled;
    // Addresses whose reply had the form of one but values no camera sends (noise on the line).
    std::vector<ImplausibleReply> implausible;
    int asked = 0;
};

// What one address of a scan answered.
enum class ScanStepEnd { Found, Garbled, Implausible, Silent, PortClosed, Busy };
struct ScanStepResult {
    ScanStepEnd end = ScanStepEnd::Silent;
    std::optional<CameraSettings> settings;  // Found
    QString implausible;                     // Implausible: the first value out of its range
};

// Asks one address for its settings with an addressed readback that may take `readTimeoutMs` to
// answer; the link's standing read constant is back when it returns. A scan that must let other
// work run between its addresses (the line service) goes one step at a time.
ScanStepResult askScanAddress(const LineSession::Running& line, std::uint8_t address,
                              int readTimeoutMs);

// Asks every address of the range for its settings with an addressed readback, in increasing
// order, and collects the cameras that answer: those whose reply holds values a camera can send.
// Pumps messages before each address. The link's standing read constant is back at 100 ms when the
// scan returns. Under the caller's hold on the line, or holding it for the scan alone.
ScanOutcome runBusScan(const LineSession::Running& line, const ScanRange& range,
                       const ScanHooks& hooks);
inline ScanOutcome runBusScan(LineSession& session, const ScanRange& range,
                              const ScanHooks& hooks) {
    return runBusScan(session.begin(), range, hooks);
}

}  // namespace nocta
