#pragma once

#include "service/api_answer.h"
#include "service/journal.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace nocta {

// GET /api/v1/events/stream: the journal as Server-Sent Events, each entry an event whose id is
// its sequence number (a client that comes back with Last-Event-ID misses nothing memory still
// holds), a comment now and then so that proxies and clients see it live. A follower that falls
// too far behind is told so ("event: overrun") and the stream ends.
class EventsStream : public AnswerStream, public std::enable_shared_from_this<EventsStream> {
public:
    // `ended` runs when the stream goes (the client left, or the service stops).
    static std::shared_ptr<EventsStream> create(std::shared_ptr<JournalFollower> follower,
                                                QString line, std::optional<int> address,
                                                std::function<void()> ended = {});
    EventsStream(std::shared_ptr<JournalFollower> follower, QString line,
                 std::optional<int> address);
    ~EventsStream() override;

    std::optional<qsizetype> read(char* out, qsizetype max) override;
    void finished() override;

    static constexpr std::chrono::seconds kKeepAlive{15};

private:
    std::shared_ptr<JournalFollower> follower_;
    QString line_;
    std::optional<int> address_;
    QByteArray pending_;
    std::function<void()> ended_;
    bool ending_ = false;
    std::chrono::steady_clock::time_point lastSent_;
};

}  // namespace nocta
