#pragma once

#include "service/api_answer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

struct MHD_Daemon;
struct MHD_Connection;

namespace nocta {

// One request as the handler sees it. The body is whole when the handler runs; the screen sees
// the same request before any of its body has been read.
struct HttpRequest {
    QByteArray method;  // "GET", "HEAD", "POST"...
    QByteArray path;    // without the query
    std::vector<std::pair<QByteArray, QByteArray>> query;
    QByteArray authorization;
    QByteArray lastEventId;               // an events stream's client coming back
    std::optional<qint64> contentLength;  // as the client announced it
    QByteArray body;
    QString peer;  // "address:port"

    QByteArray queryValue(const char* key) const;
};

// An answer given later, from any thread: the first one sent counts, later ones are dropped. The
// server learns of it at once and sends it in order with the connection's other answers.
class DeferredAnswer {
public:
    // Whether the client has gone (it closed its side while it waited): the work may be dropped.
    bool clientGone() const { return gone_.load(); }
    bool answered() const;
    void send(ApiAnswer answer);

private:
    friend class HttpServer;
    mutable std::mutex mutex_;
    std::optional<ApiAnswer> answer_;
    // Set while the request waits suspended: lets the server send the answer, once.
    std::function<void()> resume_;
    std::atomic<bool> gone_{false};
};

// What a daemon's HTTP port must bound so that no client can hold the service: the connections
// kept, how long a request may take to arrive, and how much of it is read.
struct HttpLimits {
    int maxConnections = 256;
    // Connections idle between requests (or still sending a request's head) are let go, oldest
    // first, so that this many slots stay free for new clients.
    int freeSlots = 32;
    std::chrono::seconds headTimeout{10};  // from the last answer (or the accept) to a whole head
    std::chrono::seconds bodyTimeout{30};  // from a whole head to a whole body
    std::size_t headMemory = 32 * 1024;    // a request head larger than this is refused (431)
    qint64 maxBody = 1 << 20;
};

// The service's HTTP front on GNU libmicrohttpd, run by a thread of its own: request bodies are
// screened before they are read, heads are bounded, answers go out in order, long answers are
// suspended without a thread of their own, and a client that leaves costs nothing.
class HttpServer {
public:
    using Clock = std::chrono::steady_clock;
    struct Options {
        QHostAddress address{QHostAddress::LocalHost};
        quint16 port = 0;
        QByteArray certificatePem;  // both set: HTTPS
        QByteArray keyPem;
        HttpLimits limits;
    };
    struct Handler {
        // After the head, before the body: an answer here ends the request unread.
        std::function<std::optional<ApiAnswer>(const HttpRequest&)> screen;
        // The whole request: an answer now, or none when `later` will carry it.
        std::function<std::optional<ApiAnswer>(const HttpRequest&,
                                               const std::shared_ptr<DeferredAnswer>& later)>
            handle;
        // On the server's thread, about every 50 ms.
        std::function<void()> tick;
    };
    // What the port has had to bound, for the metrics.
    struct Counters {
        std::atomic<std::uint64_t> requests{0};
        std::atomic<std::uint64_t> abandoned{0};  // the client left before its answer
        std::atomic<std::uint64_t> cutIdle{0};    // let go idle, or to keep slots free
        std::atomic<std::uint64_t> cutSlow{0};    // a head or a body that did not come in time
        std::atomic<int> connections{0};
        std::atomic<int> inFlight{0};  // requests begun and not completed
    };

    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens and starts the server's thread. False with the reason when it cannot.
    bool start(const Options& options, Handler handler, QString& error);
    quint16 port() const { return port_; }
    const Counters& counters() const { return counters_; }
    bool tls() const { return tls_; }

    // Takes no new connection; requests on open ones are still handled (and may be refused).
    void stopListening();
    // Every answer still awaited gets `last`; then waits up to `flush` for the answers to go
    // out, and closes every connection.
    void stop(const ApiAnswer& last, std::chrono::milliseconds flush);

    // For the daemon's callbacks.
    struct Connection;
    struct Request;

private:
    void loop();
    void wake() const;
    void watch(Clock::time_point now);
    void cut(Connection& c, std::atomic<std::uint64_t>& counter);
    // Ours, as the daemon keeps it for the connection; null before it is made.
    static Connection* connectionOf(MHD_Connection* connection);

    static int onAccess(void* self, MHD_Connection* connection, const char* url, const char* method,
                        const char* version, const char* upload, std::size_t* uploadSize,
                        void** requestContext);
    static void onCompleted(void* self, MHD_Connection* connection, void** requestContext, int why);
    static void onConnection(void* self, MHD_Connection* connection, void** socketContext,
                             int what);
    int access(MHD_Connection* connection, const char* url, const char* method, const char* upload,
               std::size_t* uploadSize, Request*& request);
    int answer(MHD_Connection* connection, Request& request, const ApiAnswer& answer);

    Options options_;
    Handler handler_;
    MHD_Daemon* daemon_ = nullptr;
    std::thread thread_;
    std::atomic<bool> quit_{false};
    int wakeFd_ = -1;
    std::atomic<bool> quiesce_{false};
    bool quiesced_ = false;
    quint16 port_ = 0;
    bool tls_ = false;
    Counters counters_;

    // The server's thread alone touches these.
    std::vector<std::unique_ptr<Connection>> connections_;
    Clock::time_point lastWatch_{};

    std::mutex waitingMutex_;  // guards waiting_
    std::vector<std::weak_ptr<DeferredAnswer>> waiting_;
};

}  // namespace nocta
