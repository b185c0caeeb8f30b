#pragma once

#include <QTimer>

namespace nocta {

// Enabling a timer that already runs changes nothing (QTimer::start would restart its period).
inline void arm(QTimer& timer) {
    if (!timer.isActive()) {
        timer.start();
    }
}

// Setting the current interval changes nothing; a new one restarts the period of a running
// timer and starts nothing on a stopped one.
inline void setTimerInterval(QTimer& timer, int ms) {
    if (timer.interval() != ms) {
        timer.setInterval(ms);
    }
}

}  // namespace nocta
