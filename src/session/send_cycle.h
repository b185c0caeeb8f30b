#pragma once

#include "protocol/framing.h"
#include "session/pending_command.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace nocta {

// What one tick of the send cycle puts on the line for a pending pair.
struct TickPlan {
    bool prefix = false;  // the address prefix goes first
    std::uint8_t code = 0;
    std::uint8_t param = 0;
    int sum = 0;  // the checksum before reduction; the label shows it whole
    std::uint8_t checksum() const { return static_cast<std::uint8_t>(sum & 0xFF); }
};

// Nothing when the pending pair equals the pair handled last. The two address-mode switches are
// framed as the line was before the switch: 224 without the address, 228 always with it.
std::optional<TickPlan> planTick(const PendingCommand& pending, Addressing addressing);

// "Port $C0+$05+$C5": upper-case hexadecimal, at least two digits, the sum unreduced.
QString sendLabel(const TickPlan& plan);

struct TickOutcome {
    QString label;
    bool failed = false;  // no link, a closed port, or a refused write: shown in red
};

// One tick: sends the pending pair when it differs from the pair handled last, and counts it as
// handled either way so that nothing repeats.
std::optional<TickOutcome> runSendCycle(PendingCommand& pending, FrameWriter& writer,
                                        Addressing addressing);

}  // namespace nocta
