/*
 * Checks for decoded settings first, so stale buffer bytes after a failed readback are never taken
 * for a reply.
 */
#include "session/camera_reply.h"

#include "protocol/command_codes.h"

#include <span>

namespace nocta {

bool isCameraReply(const LineSession& session, const ReadbackResult& reply) {
    return reply.settings.has_value() &&
           implausibleSetting(std::span(session.RxBuf.data(), cmd::settingsReplySize)).isEmpty();
}

}  // namespace nocta
