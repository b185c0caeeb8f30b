// The RS-485 switch and the send cycle.
#include "panels/main/form1.h"

#include "dispatch/send_cycle.h"
#include "panels/main/timers.h"
#include "ui_form1.h"

#include <QTimer>

namespace nocta {

namespace {
constexpr int kSendIntervalMs = 150;
}

void TForm1::CheckBox1Click(bool checked) {
    framing_.RS485Mode = checked ? 1 : 0;
}

void TForm1::OutTimerTimer() {
    // Whatever interval led to this tick, the timer is set back to 150 ms for the following ones.
    setTimerInterval(*OutTimer, kSendIntervalMs);
    const auto outcome = runSendCycle(pending_, framing_, addressing());
    // A cycle without an outcome leaves the status text as it was.
    if (outcome) {
        setStatus(outcome->label, outcome->failed ? kRed : kGreen);
    }
}

}  // namespace nocta
