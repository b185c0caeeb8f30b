/*
 * Turns a changed pending pair into one frame: an address prefix if needed, then code, parameter
 * and checksum. planTick() decides the frame without writing, runSendCycle() writes it and marks
 * the pair, and sendLabel() formats the same plan, so the label matches the bytes.
 */
#include "session/send_cycle.h"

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
    plan.prefix = (addressing.on && !modeOn) || modeOff;
    plan.sum = frameSum(plan.code, plan.param, {plan.prefix, addressing.address});
    return plan;
}

QString sendLabel(const TickPlan& plan) {
    const auto hex = [](int v) {
        // Two is a minimum width, so a larger sum keeps its third digit: F0h + 20h is labelled
        // $110, while the checksum byte sent is 10h.
        return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
    };
    return QStringLiteral("Port $") + hex(plan.code) + QStringLiteral("+$") + hex(plan.param) +
           QStringLiteral("+$") + hex(plan.sum);
}

std::optional<TickOutcome> runSendCycle(PendingCommand& pending, FrameWriter& writer,
                                        Addressing addressing) {
    const auto plan = planTick(pending, addressing);
    if (!plan) {
        return std::nullopt;
    }
    if (plan->prefix) {
        writer.SendAddressPrefix(addressing.address);
    }
    writer.SendByte(plan->code);
    writer.SendByte(plan->param);
    writer.SendByte(plan->checksum());
    pending.markSent();
    return TickOutcome{sendLabel(*plan), writer.writeFailed()};
}

}  // namespace nocta
