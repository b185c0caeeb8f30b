#pragma once

// How long the session's transactions wait for the camera, for whoever must know when such a
// wait is over without running it: the line service following a share client's transactions.
// With the link's read time-outs (TSerialLink::readTotalMs) they make every wait of a frame.
namespace nocta {

// The read constant of the wait for a frame's start byte: night mode makes the camera gather
// its fields before it can answer.
constexpr int frameStartReadConstantMs(int fieldsPosition) {
    return 20 * (1 << fieldsPosition) + 100;
}

// A pause inside a reply that a transfer is made to survive: a USB adapter's latency on a busy
// PC, a serial server over a radio link, a scheduler's hiccup on a small host.
inline constexpr int kStallAllowanceMs = 1000;

}  // namespace nocta
