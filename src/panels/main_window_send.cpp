// The RS-485 switch and the send cycle.
#include "panels/main_window.h"

#include "panels/timers.h"
#include "ui_form1.h"

#include <QTimer>

namespace nocta {

namespace {
constexpr int kSendIntervalMs = 150;
}

void TForm1::CheckBox1Click(bool checked) {
    session_.RS485Mode = checked ? 1 : 0;
}

void TForm1::OutTimerTimer() {
    setTimerInterval(*OutTimer, kSendIntervalMs);
    const PendingCommand& p = pending();
    // Judged before tick(), which may send the command. A command unsent since keepLastLabel()
    // still goes out, but its outcome leaves the status label alone.
    const bool heldOver =
        pendingAtEnd_ && *pendingAtEnd_ == std::pair(p.CmdCode, p.CmdParam) && p.differsFromSent();
    if (!heldOver) {
        pendingAtEnd_.reset();  // sent meanwhile, or another command since
    }
    const auto outcome = session_.tick(addressing());
    if (outcome) {
        pendingAtEnd_.reset();
        if (!heldOver && !labelToTest_) {
            setStatus(outcome->label, outcome->failed ? kRed : kGreen);
        }
    }
    // Runs on every tick, whether or not tick() gave an outcome.
    advanceProfile();
}

// Remembers an unsent command by code and parameter; with nothing unsent the memory stays empty,
// so the next outcome is shown normally.
void TForm1::keepLastLabel() {
    const PendingCommand& p = pending();
    pendingAtEnd_.reset();
    if (p.differsFromSent()) {
        pendingAtEnd_.emplace(p.CmdCode, p.CmdParam);
    }
}

}  // namespace nocta
