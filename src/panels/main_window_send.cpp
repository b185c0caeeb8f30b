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
    // Button6Click cuts the interval to 1 ms for one tick; this puts back 150.
    setTimerInterval(*OutTimer, kSendIntervalMs);
    const auto outcome = session_.tick(addressing());
    if (outcome) {
        setStatus(outcome->label, outcome->failed ? kRed : kGreen);
    }
    // Comes after the tick because queued moves wait until the pending command has gone out.
    advanceProfile();
}

}  // namespace nocta
