/*
 * Plays a profile's commands through the send cycle on a private slot, then reads the settings
 * back and compares them with the profile. A line held elsewhere, a closing session or a closed
 * link returns before anything is written. A failed write does not stop the run.
 */
#include "session/profile_apply.h"

#include "session/camera_reply.h"
#include "session/send_cycle.h"

namespace nocta {

ProfileApplyResult applyProfile(const LineSession::Running& line, const SettingsProfile& profile,
                                Addressing addressing) {
    ProfileApplyResult result;
    if (!line) {
        result.busy = true;
        return result;
    }
    LineSession& session = line.session();
    if (session.closing() || !session.linkOpen()) {
        result.portClosed = true;
        return result;
    }
    PendingCommand slot;
    FrameWriter writer = session.writer();
    for (const PendingWrite& write : profileCommands(profile)) {
        if (write.param) {
            slot.set(write.code, *write.param);
        } else {
            slot.setCode(write.code);
        }
        // A pair equal to the one before it is skipped and not counted; a pair whose write failed
        // is counted.
        if (runSendCycle(slot, writer, addressing)) {
            ++result.commandsSent;
        }
    }
    result.writeFailed = writer.writeFailed();
    result.readback = session.readSettings(line, addressing);
    if (!isCameraReply(session, result.readback)) {
        result.readback.settings.reset();  // values no camera sends: noise, not settings
    }
    if (result.readback.settings) {
        result.differences = readbackDifferences(profile, *result.readback.settings);
    }
    return result;
}

}  // namespace nocta
