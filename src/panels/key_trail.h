#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

class QKeyEvent;

namespace nocta {

// Tells a key's first delivery from its travel to the parents of a control that ignored it.
// Qt passes the same event object up the parent chain, but it also reuses one address for
// successive keys, and a key handler that pumps messages lets new keys arrive while an older
// one is still on its way: so each key in flight is remembered with the widget it last
// reached, and only a delivery of that same event to a strict ancestor of it is a travel.
class KeyTrail {
public:
    bool propagated(const QKeyEvent* event, QWidget* target);

private:
    struct InFlight {
        const QKeyEvent* event;
        int key;
        QPointer<QWidget> reached;
    };
    // Keys nest only as deep as handlers pump inside handlers; a few entries are plenty.
    static constexpr std::size_t kDepth = 8;
    std::vector<InFlight> inFlight_;
};

}  // namespace nocta
