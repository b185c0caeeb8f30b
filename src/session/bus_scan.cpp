#include "session/bus_scan.h"

#include "protocol/command_codes.h"

#include <QScopeGuard>

#include <span>

namespace nocta {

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
    // Every other exchange counts on the standing constant; a reopened port has it already.
    const auto restore = qScopeGuard([&session] {
        if (!session.closing() && session.linkOpen()) {
            session.link()->SetReadTimeout(TSerialLink::kStandingReadConstantMs);
        }
    });
    const int total = range.to >= range.from ? range.to - range.from + 1 : 0;
    for (int address = range.from; address <= range.to; ++address) {
        if (hooks.stopRequested && hooks.stopRequested()) {
            outcome.end = ScanEnd::Stopped;
            break;
        }
        if (hooks.progress) {
            hooks.progress(address, outcome.asked, total);
        }
        if (!session.pumpAndGoOn(hooks.pump)) {
            outcome.end = ScanEnd::Closed;
            return outcome;
        }
        // Asked again for every address: a port reopened meanwhile starts at the standing one.
        if (!session.linkOpen() || !session.link()->SetReadTimeout(range.readTimeoutMs)) {
            outcome.end = ScanEnd::PortClosed;
            break;
        }
        const auto a = static_cast<std::uint8_t>(address);
        const ReadbackResult reply = session.readSettings(line, {true, a});
        if (reply.portClosed) {
            outcome.end = ScanEnd::PortClosed;
            break;
        }
        ++outcome.asked;
        const QString implausible =
            reply.settings
                ? implausibleSetting(std::span(session.RxBuf.data(), cmd::settingsReplySize))
                : QString();
        if (!implausible.isEmpty()) {
            outcome.implausible.push_back({a, implausible});
        } else if (reply.settings) {
            outcome.found.push_back({a, *reply.settings});
            if (hooks.found) {
                hooks.found(outcome.found.back());
            }
        } else if (const std::int32_t status = session.link()->status();
                   status == lsOK || status == lsShortRead) {
            outcome.garbled.push_back(a);
        }
        if (!session.linkOpen()) {
            outcome.end = ScanEnd::PortClosed;
            break;
        }
    }
    return outcome;
}

}  // namespace nocta
