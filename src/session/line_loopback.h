#pragma once

#include "session/line_session.h"
#include "session/transaction_hooks.h"

#include <array>

namespace nocta {

struct LoopbackOutcome {
    // The verdict shown after each pass: once a pass failed, every later pass shows Error too.
    std::array<bool, 3> passed{};
    int passesRun = 0;  // fewer than 3 when the session closed meanwhile
    bool busy = false;  // another transaction holds the line: nothing was sent or shown
};

// The three-pass echo test of the line: the opener 15 alone (never prefixed), 752 bytes of
// 0x55, 0xFF or 0x00 and a blank, expecting the opener, the same bytes and the blank back.
// Shows each pass and its verdict through the hooks and pumps messages between passes. Under the
// caller's hold on the line, or holding it for the test alone.
LoopbackOutcome runLoopbackTest(const LineSession::Running& line, const TransactionHooks& hooks);
inline LoopbackOutcome runLoopbackTest(LineSession& session, const TransactionHooks& hooks) {
    return runLoopbackTest(session.begin(), hooks);
}

}  // namespace nocta
