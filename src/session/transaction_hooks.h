#pragma once

#include <QString>

#include <functional>

namespace nocta {

// The colour a status text is shown in: the line's green or red, or whatever it had.
enum class Tone { Keep, Good, Bad };

// What a transaction that runs for seconds needs from whoever started it: the window, a test or
// a program without widgets. Every hook may be empty.
struct TransactionHooks {
    // Runs the caller's pending messages once (the window's message pump).
    std::function<void()> pump;
    // Shows a status text.
    std::function<void(const QString& text, Tone tone)> status;
};

}  // namespace nocta
