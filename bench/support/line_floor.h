#pragma once

// The least time an exchange can take on the line, from what the line really imposes: the
// link's pause after each paced byte, as measured in the same run (more than 10 ms on a
// millisecond clock is 11 ms on average), and ten bits for each byte the line paces. The virtual
// camera paces its own bytes; a pseudo-terminal takes the PC's at once, so those count only on a
// line that paces them. Printed with its parts, so that a reader sees what it is made of.
#include <string>

namespace nocta::bench {

// The mean of `runs` pauses of 10 ms of the link on this machine now, in milliseconds.
double measuredPauseMs(int runs = 50);

struct LineFloor {
    double waitsMs = 0;  // the program's own fixed waits: timers, sleeps
    int pauses = 0;      // pauses after paced bytes
    double pauseMs = 0;  // one pause, as measured in this run
    int cameraBytes = 0;
    int pcBytes = 0;
    bool pcPaced = false;  // a pty does not pace the PC's bytes
    int baud = 9600;

    double byteMs() const { return 10.0 * 1000.0 / baud; }
    double ms() const;
    // "64.4 ms = 5 pauses x 11.02 ms + 9 camera bytes x 1.042 ms; the PC's 6 bytes not paced by
    // the pty".
    std::string parts() const;
};

}  // namespace nocta::bench
