/*
 * Turns SIGINT and SIGTERM into one flag that, once set, is never cleared; catchInterrupts must
 * run first.
 */
#include "interrupt.h"

#include <csignal>

namespace nocta::cli {

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void onInterrupt(int) {
    gInterrupted = 1;
}

}  // namespace

void catchInterrupts() {
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

bool interrupted() {
    return gInterrupted != 0;
}

}  // namespace nocta::cli
