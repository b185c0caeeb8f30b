#pragma once

#include "protocol/framing.h"
#include "protocol/settings_profile.h"
#include "session/line_session.h"

#include <vector>

namespace nocta {

struct ProfileApplyResult {
    bool portClosed = false;  // the port was closed: nothing was sent
    bool busy = false;        // another transaction holds the line: nothing was sent
    int commandsSent = 0;
    bool writeFailed = false;  // a command's write went nowhere
    // The settings read back after the commands; none unless a camera's reply came.
    ReadbackResult readback;
    // The reported settings that differ from the profile, when the readback came.
    std::vector<SettingDifference> differences;
};

// Sends a profile's settings to one camera, each command framed and paced as the send cycle
// sends a pending pair, one after another with no tick between, then reads the settings back and
// compares. The commands pass through a slot of their own that starts idle, as after a readback,
// so a code-only command carries the parameter of the command before it, as on the panel.
// Under the caller's hold on the line, or holding it for the profile alone.
ProfileApplyResult applyProfile(const LineSession::Running& line, const SettingsProfile& profile,
                                Addressing addressing);
inline ProfileApplyResult applyProfile(LineSession& session, const SettingsProfile& profile,
                                       Addressing addressing) {
    return applyProfile(session.begin(), profile, addressing);
}

}  // namespace nocta
