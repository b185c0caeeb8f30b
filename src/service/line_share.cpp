// A line's share port: its client's arrival, leaving and speed told to the journal and the
// board, and the line's own exchanges fitted between the client's.
#include "service/line_worker.h"

namespace nocta {

// The hooks capture this, so the relay must not outlive the worker, and share_ owns it for that
// reason. The port and the hooks are both moved into the relay, so everything has to be set in
// hooks before the last statement.
void LineWorker::makeShare(std::unique_ptr<SharePort> share) {
    ShareRelay::Hooks hooks;
    hooks.connected = [this](const QString& peer) {
        say(QStringLiteral("share client %1 connected").arg(peer));
        // Kept after the client leaves: its departure, its speed changes and the changes it causes
        // are all journaled under this name.
        sharePeer_ = QStringLiteral("share ") + peer;
        JournalEntry e;
        e.who = sharePeer_;
        e.what = QStringLiteral("share client connected");
        record(e);
        board_.updateLine(config_.name, [&peer](LineStatus& l) { l.client = peer; });
    };
    hooks.disconnected = [this](double seconds, const QString& why) {
        JournalEntry e;
        e.who = sharePeer_;
        e.what = QStringLiteral("share client left");
        e.detail = {{QStringLiteral("seconds"), seconds}};
        if (!why.isEmpty()) {
            e.result = QStringLiteral("let go: ") + why;
        }
        record(e);
        say(why.isEmpty() ? QStringLiteral("share client left after %1 s").arg(seconds, 0, 'f', 1)
                          : QStringLiteral("share client let go after %1 s: %2")
                                .arg(seconds, 0, 'f', 1)
                                .arg(why));
        board_.updateLine(config_.name, [seconds](LineStatus& l) {
            l.client.clear();
            l.clientSeconds += seconds;
        });
    };
    hooks.speedChanged = [this](std::int32_t baud) {
        say(QStringLiteral("share client moved the cameras to %1 baud; the polls follow")
                .arg(baud));
        JournalEntry e;
        e.who = sharePeer_;
        e.what = QStringLiteral("line speed");
        // Read before speed_ is overwritten below, so the entry holds both the old and the new
        // speed.
        e.before = speed_.load();
        e.after = baud;
        record(e);
        speed_ = baud;
        board_.updateLine(config_.name, [baud](LineStatus& l) { l.speed = baud; });
    };
    // A person at the panel or the tool: the change is theirs, and left alone as one made
    // through the API is.
    hooks.commanded = [this](int address) {
        expectChange(address, sharePeer_);
        holdChange(address);
    };
    hooks.speedRestored = [this](std::int32_t clientBaud, std::int32_t baud) {
        say(QStringLiteral("share client left the line at %1 baud, where no camera answered; "
                           "back to %2 baud")
                .arg(clientBaud)
                .arg(baud));
    };
    hooks.stopping = [this] { return stopping(); };
    share_ = std::make_unique<ShareRelay>(std::move(share), config_.shareQuietMs, config_.rs485,
                                          speed_, std::move(hooks));
}

bool LineWorker::shareLineFree() {
    if (!share_) {
        return true;
    }
    // An empty wait: bytes already there are moved, and the time is read afterwards, so lineFree
    // judges by what has just passed.
    share_->pump(open_ ? session_->link() : nullptr, {});
    const auto now = Clock::now();
    const bool free = share_->lineFree(now);
    // What the HTTP thread's estimates and refusals go by.
    scheduler_.setHeldUntil(free ? now : share_->heldUntil(now));
    // Stored as a bare tick count so that submit() can read it from another thread without a lock.
    // 0 is the clock's epoch, which lies in the past and so holds no frame back.
    clientActiveUntil_ = share_->clientConnected()
                             ? (share_->lastActivity() + kLongJobHold).time_since_epoch().count()
                             : 0;
    // Only the mark "client" is cleared here; another reason, such as "frame", belongs to whoever
    // set it.
    board_.updateLine(config_.name, [free](LineStatus& l) {
        if (!free) {
            l.busy = QStringLiteral("client");
        } else if (l.busy == QLatin1String("client")) {
            l.busy.clear();
        }
    });
    return free;
}

// Brackets each exchange of the line's own together with shareExchangeDone(). A path that returns
// early must do so before this call, as runRequest() does, or the pair is broken.
void LineWorker::shareExchangeStarts() {
    if (share_) {
        share_->serviceExchangeStarts(open_ ? session_->link() : nullptr);
    }
}

void LineWorker::shareExchangeDone() {
    if (share_) {
        // open_ is looked at again because the exchange itself may have found the port gone; the
        // relay then gets null instead of the closed link.
        share_->serviceExchangeDone(open_ ? session_->link() : nullptr);
    }
}

}  // namespace nocta
