/*
 * Decides what one tick sends, and sends it. runSendCycle() takes the plan from planTick(), gives
 * its bytes to the framing in order and marks the command sent; with no plan it touches nothing.
 */
#include "dispatch/send_cycle.h"

#include "protocol/command_codes.h"

namespace nocta {

std::optional<TickPlan> planTick(const PendingCommand& pending, Addressing addressing) {
    if (!pending.differsFromSent()) {
        return std::nullopt;
    }
    TickPlan plan;
    plan.code = pending.CmdCode;
    plan.param = pending.CmdParam;
    const bool modeOn = plan.code == cmd::cmdAddressModeOn;
    const bool modeOff = plan.code == cmd::cmdAddressModeOff;
    // Switching address mode on goes without a prefix even if addressing is on already; switching
    // it off carries one even if addressing is off.
    plan.prefix = (addressing.on && !modeOn) || modeOff;
    // The address counts only when its prefix is sent: 2 + 3 with address 5 gives 10, without
    // prefix 5.
    plan.sum = plan.code + plan.param + (plan.prefix ? addressing.address : 0);
    return plan;
}

QString sendLabel(const TickPlan& plan) {
    const auto hex = [](int v) {
        // Two digits are the minimum, not a limit: 5 shows as 05, 300 as 12C.
        return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
    };
    return QStringLiteral("Port $") + hex(plan.code) + QStringLiteral("+$") + hex(plan.param) +
           QStringLiteral("+$") + hex(plan.sum);
}

std::optional<TickOutcome> runSendCycle(PendingCommand& pending, Framing& framing,
                                        Addressing addressing) {
    const auto plan = planTick(pending, addressing);
    if (!plan) {
        return std::nullopt;
    }
    framing.clearWriteFailure();
    if (plan->prefix) {
        framing.SendAddressPrefix(addressing.address);
    }
    framing.SendByte(plan->code);
    framing.SendByte(plan->param);
    framing.SendByte(plan->checksum());
    // Reached after a failed write too; the outcome carries that failure to the caller.
    pending.markSent();
    return TickOutcome{sendLabel(*plan), framing.writeFailed()};
}

}  // namespace nocta
