/*
 * Looks a key event up by its address, accepts it as travelling when it climbs from the widget it
 * last reached, and otherwise records it as a new key.
 */
#include "panels/key_trail.h"

#include <QKeyEvent>

#include <algorithm>

namespace nocta {

bool KeyTrail::propagated(const QKeyEvent* event, QWidget* target) {
    const auto it = std::find_if(inFlight_.begin(), inFlight_.end(),
                                 [event](const InFlight& f) { return f.event == event; });
    if (it != inFlight_.end() && it->key == event->key() && it->reached && it->reached != target &&
        target->isAncestorOf(it->reached)) {
        // Moving the mark up lets the next parent match in turn.
        it->reached = target;
        return true;
    }
    if (it != inFlight_.end()) {
        inFlight_.erase(it);  // the address is taken by a new key
    }
    if (inFlight_.size() == kDepth) {
        inFlight_.erase(inFlight_.begin());
    }
    inFlight_.push_back({event, event->key(), target});
    return false;
}

}  // namespace nocta
