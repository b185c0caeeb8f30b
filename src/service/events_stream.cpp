/*
 * Turns the journal entries a follower collects into Server-Sent Events text and hands it out in
 * pieces. read() refills pending_ from the follower only once it is empty, then copies out what
 * fits; 0 means nothing for now, and no value means the end. The follower's wake tells the reader
 * to call again.
 */
#include "service/events_stream.h"

#include <QJsonDocument>

#include <cstring>

namespace nocta {

EventsStream::EventsStream(std::shared_ptr<JournalFollower> follower, QString line,
                           std::optional<int> address)
    : follower_(std::move(follower)),
      line_(std::move(line)),
      address_(address),
      lastSent_(std::chrono::steady_clock::now()) {
    // What the client asks for first: the stream is open, and how long to wait before coming
    // back when it drops.
    pending_ = "retry: 3000\n\n";
}

std::shared_ptr<EventsStream> EventsStream::create(std::shared_ptr<JournalFollower> follower,
                                                   QString line, std::optional<int> address,
                                                   std::function<void()> ended) {
    // The wake needs a weak pointer to the stream, so it can be set only once the shared pointer
    // exists, not in the constructor.
    auto stream = std::make_shared<EventsStream>(std::move(follower), std::move(line), address);
    stream->ended_ = std::move(ended);
    // The follower may outlive the stream: it wakes it only while it is there.
    stream->follower_->setWake([weak = std::weak_ptr<EventsStream>(stream)] {
        if (auto s = weak.lock()) {
            s->wake();
        }
    });
    return stream;
}

EventsStream::~EventsStream() {
    follower_->setWake({});
    follower_->close();
    if (ended_) {
        ended_();
    }
}

std::optional<qsizetype> EventsStream::read(char* out, qsizetype max) {
    if (pending_.isEmpty() && !ending_) {
        bool overrun = false;
        for (const JournalEntry& e : follower_->take(overrun)) {
            if ((!line_.isEmpty() && e.line != line_) || (address_ && e.address != address_)) {
                continue;
            }
            pending_ +=
                "id: " + QByteArray::number(static_cast<qulonglong>(e.seq)) +
                "\nevent: change\ndata: " + QJsonDocument(e.json()).toJson(QJsonDocument::Compact) +
                "\n\n";
        }
        if (overrun) {
            pending_ +=
                "event: overrun\ndata: {\"error\": \"this stream fell too far behind; "
                "ask again with Last-Event-ID\"}\n\n";
            // The end is reported only when pending_ has drained, so the entries taken above and
            // this notice still go out.
            ending_ = true;
        } else if (follower_->closed()) {
            ending_ = true;
        }
        const auto now = std::chrono::steady_clock::now();
        // The time is looked at only when read() is called, so a quiet stream must be read now and
        // then for this to go out.
        if (pending_.isEmpty() && now - lastSent_ >= kKeepAlive) {
            pending_ = ": keep-alive\n\n";
        }
    }
    if (pending_.isEmpty()) {
        if (ending_) {
            return std::nullopt;
        }
        return 0;
    }
    // With 5000 bytes pending and room for 4096, this call gives 4096 and the next one 904.
    const qsizetype n = std::min(max, pending_.size());
    std::memcpy(out, pending_.constData(), static_cast<std::size_t>(n));
    pending_.remove(0, n);
    lastSent_ = std::chrono::steady_clock::now();
    return n;
}

void EventsStream::finished() {
    follower_->setWake({});
    follower_->close();
}

}  // namespace nocta
