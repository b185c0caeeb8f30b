/*
 * Times the link's pause and sums an exchange's floor from waits, pauses and paced bytes. The
 * total and its printed breakdown each apply the pcPaced rule, so a change to one belongs in the
 * other.
 */
#include "support/line_floor.h"

#include "link/qt_serial_driver.h"
#include "link/serial_link.h"

#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace nocta::bench {

double measuredPauseMs(int runs) {
    // The pause needs no port: a link that never opens measures it on the system clock.
    TSerialLink link(std::make_unique<QtSerialDriver>());
    double total = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        link.Pause(10);
        // Nanoseconds keep the fraction of a millisecond that elapsed() would drop.
        total += static_cast<double>(t.nsecsElapsed()) / 1e6;
    }
    return runs > 0 ? total / runs : 0;
}

double LineFloor::ms() const {
    // At 9600 baud, 2 pauses of 11 ms and 9 camera bytes give 22 + 9.4 = 31.4 ms; 6 PC bytes add
    // 6.25 ms only when pcPaced is set.
    return waitsMs + pauses * pauseMs + (cameraBytes + (pcPaced ? pcBytes : 0)) * byteMs();
}

std::string LineFloor::parts() const {
    char text[320];
    int n = std::snprintf(text, sizeof text, "%.1f ms =", ms());
    // A plain space until the first term is printed, so no sum opens with a plus sign.
    const char* plus = " ";
    if (waitsMs > 0) {
        n += std::snprintf(text + n, sizeof text - n, "%s%.0f ms of the program's waits", plus,
                           waitsMs);
        plus = " + ";
    }
    if (pauses > 0) {
        n += std::snprintf(text + n, sizeof text - n, "%s%d pauses x %.2f ms", plus, pauses,
                           pauseMs);
        plus = " + ";
    }
    const int paced = cameraBytes + (pcPaced ? pcBytes : 0);
    if (paced > 0) {
        n += std::snprintf(text + n, sizeof text - n, "%s%d %s bytes x %.4f ms at %d baud", plus,
                           paced, pcPaced ? "line" : "camera", byteMs(), baud);
    }
    if (pcBytes > 0 && !pcPaced) {
        std::snprintf(text + n, sizeof text - n, "; the PC's %d bytes are not paced by the pty",
                      pcBytes);
    }
    return text;
}

}  // namespace nocta::bench
