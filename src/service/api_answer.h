#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace nocta {

// A body made as it goes (an events stream), read by the HTTP thread whenever the client can
// take more and the stream says it has some.
class AnswerStream {
public:
    virtual ~AnswerStream() = default;
    // Up to `max` bytes ready now; 0 when none is (the server waits for wake()); nothing once
    // the stream has ended.
    virtual std::optional<qsizetype> read(char* out, qsizetype max) = 0;
    // The client has gone, or the server stops.
    virtual void finished() {}

    // For the server: called by the stream, from any thread, when bytes are ready.
    void setWake(std::function<void()> wake) {
        const std::lock_guard lock(wakeMutex_);
        wake_ = std::move(wake);
    }
    void wake() {
        std::function<void()> w;
        {
            const std::lock_guard lock(wakeMutex_);
            w = wake_;
        }
        if (w) {
            w();
        }
    }

private:
    std::mutex wakeMutex_;
    std::function<void()> wake_;
};

// What the API answers: a status, a body, its type and any further headers. Built on a line's
// thread or the HTTP thread, sent from the HTTP thread.
struct ApiAnswer {
    int status = 200;
    QByteArray body;
    QByteArray mimeType = "application/json";
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    std::shared_ptr<AnswerStream> stream;  // when set, the body comes from it, not `body`
};

ApiAnswer jsonAnswer(const QJsonObject& body, int status = 200);
// {"error": "..."} with the status.
ApiAnswer errorAnswer(int status, const QString& message);
// 503 with Retry-After: the line cannot take the request now; ask again in `seconds`.
ApiAnswer busyAnswer(const QString& message, int seconds);

}  // namespace nocta
