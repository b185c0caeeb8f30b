/*
 * Finds cameras by asking one address after another for its settings and sorting what comes back.
 * askScanAddress makes one exchange under a temporary read time-out and classifies its result;
 * runBusScan repeats it over a range, gathers the results into lists, and between addresses lets
 * the caller stop the scan, see its progress and pump messages. Both need a hold on the line and
 * send nothing without one.
 */
#include "session/bus_scan.h"

#include "protocol/command_codes.h"

#include <QScopeGuard>

#include <span>

namespace nocta {

ScanStepResult askScanAddress(const LineSession::Running& line, std::uint8_t address,
                              int readTimeoutMs) {
    ScanStepResult out;
    if (!line) {
        out.end = ScanStepEnd::Busy;
        return out;
    }
    LineSession& session = line.session();
    if (session.closing() || !session.linkOpen() ||
        !session.link()->SetReadTimeout(readTimeoutMs)) {
        out.end = ScanStepEnd::PortClosed;
        return out;
    }
    // Every other exchange counts on the standing constant.
    const auto restore = qScopeGuard([&session] {
        // Runs on each return below, but leaves the link alone once the session is closing or the
        // port has gone.
        if (!session.closing() && session.linkOpen()) {
            session.link()->SetReadTimeout(TSerialLink::kStandingReadConstantMs);
        }
    });
    const ReadbackResult reply = session.readSettings(line, {true, address});
    if (reply.portClosed) {
        out.end = ScanStepEnd::PortClosed;
        return out;
    }
    // Judges the raw bytes of this reply, so it must come before another exchange reuses the
    // receive buffer. An empty text means no value was out of range.
    out.implausible =
        reply.settings ? implausibleSetting(std::span(session.RxBuf.data(), cmd::settingsReplySize))
                       : QString();
    if (!out.implausible.isEmpty()) {
        out.end = ScanStepEnd::Implausible;
    } else if (reply.settings) {
        out.end = ScanStepEnd::Found;
        // A read that brought bytes but no settings is garbled. Any other status leaves `end` at
        // its initial Silent.
        out.settings = reply.settings;
    } else if (const std::int32_t status = session.link()->status();
               status == lsOK || status == lsShortRead) {
        out.end = ScanStepEnd::Garbled;
    }
    return out;
}

ScanOutcome runBusScan(const LineSession::Running& line, const ScanRange& range,
                       const ScanHooks& hooks) {
    ScanOutcome outcome;
    if (!line) {
        outcome.end = ScanEnd::Busy;
        return outcome;
    }
    LineSession& session = line.session();
    if (session.closing()) {
        outcome.end = ScanEnd::Closed;
        return outcome;
    }
    if (!session.linkOpen()) {
        outcome.end = ScanEnd::PortClosed;
        return outcome;
    }
    // A range of 3 to 7 gives 5. A reversed range gives 0, the loop doesn't run, and the scan ends
    // as Complete with nothing asked.
    const int total = range.to >= range.from ? range.to - range.from + 1 : 0;
    // The counter is an int so that it can pass 255; an 8-bit one would wrap to 0 there.
    for (int address = range.from; address <= range.to; ++address) {
        if (hooks.stopRequested && hooks.stopRequested()) {
            outcome.end = ScanEnd::Stopped;
            break;
        }
        if (hooks.progress) {
            // `asked` doesn't count this address yet: for 3 to 7 the first call gets (3, 0, 5) and
            // the last (7, 4, 5).
            hooks.progress(address, outcome.asked, total);
        }
        if (!session.pumpAndGoOn(hooks.pump)) {
            outcome.end = ScanEnd::Closed;
            return outcome;
        }
        const auto a = static_cast<std::uint8_t>(address);
        const ScanStepResult step = askScanAddress(line, a, range.readTimeoutMs);
        // Leaves before the count goes up, so an address whose exchange lost the port isn't
        // counted as asked.
        if (step.end == ScanStepEnd::PortClosed) {
            outcome.end = ScanEnd::PortClosed;
            break;
        }
        ++outcome.asked;
        switch (step.end) {
            case ScanStepEnd::Implausible:
                outcome.implausible.push_back({a, step.implausible});
                break;
            case ScanStepEnd::Found:
                outcome.found.push_back({a, *step.settings});
                if (hooks.found) {
                    // The reference points into the vector and holds only during the call: a later
                    // push_back may move the elements.
                    hooks.found(outcome.found.back());
                }
                break;
            case ScanStepEnd::Garbled:
                outcome.garbled.push_back(a);
                break;
            // A silent address goes into no list; it shows only in `asked`.
            default:
                break;
        }
        // The port may have gone after this address was dealt with: its result stays, but the scan
        // ends as PortClosed, even at the last address.
        if (!session.linkOpen()) {
            outcome.end = ScanEnd::PortClosed;
            break;
        }
    }
    return outcome;
}

}  // namespace nocta
