/*
 * Serves HTTP through libmicrohttpd from one thread, loop(), which polls the daemon's epoll
 * descriptor and an eventfd. The daemon calls access() several times per request: for the head,
 * for pieces of the body and at its end. The handler then answers at once or later through a
 * DeferredAnswer, and the connection is suspended meanwhile; a stream with nothing to say is
 * suspended likewise. Whoever has the answer or new bytes resumes the connection and wakes the
 * loop. connections_ belongs to the loop's thread, and to stop() once that thread is joined.
 */
#include "service/http_server.h"

#include "service/listen_socket.h"

#include <microhttpd.h>

#include <QUrl>

#include <algorithm>
#include <map>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nocta {

namespace {

// Both the longest sleep of the loop and the least time between two rounds of watch().
constexpr std::chrono::milliseconds kWatchEvery{50};
// Shorter than the 15 seconds after which EventsStream wants a keep-alive, so that one goes out at
// most about 5 seconds late.
constexpr std::chrono::seconds kStreamNudge{5};

// Whether the client closed its side (or the connection broke): it will not read an answer.
bool clientLeft(int fd) {
    // The zero timeout makes this a look without waiting. POLLHUP and POLLERR are reported without
    // being asked for; POLLRDHUP has to be named.
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace

// The first value wins when a key is given twice. A missing key and an empty value both come back
// empty.
QByteArray HttpRequest::queryValue(const char* key) const {
    for (const auto& [k, v] : query) {
        if (k == key) {
            return v;
        }
    }
    return {};
}

bool DeferredAnswer::answered() const {
    const std::lock_guard lock(mutex_);
    return answer_.has_value();
}

// The first answer wins and later ones are dropped, so a worker's result and the 503 for a client
// that left may come in either order. Taking resume_ out under the lock makes it run once at most,
// and running it after the lock is released lets the server's thread read answer_ without waiting
// for it.
void DeferredAnswer::send(ApiAnswer answer) {
    std::function<void()> resume;
    {
        const std::lock_guard lock(mutex_);
        if (answer_) {
            return;
        }
        answer_ = std::move(answer);
        resume = std::exchange(resume_, {});
    }
    if (resume) {
        resume();
    }
}

namespace {

// A streamed answer on its connection: read while it has bytes, the connection suspended while
// it has none and resumed when it wakes.
struct StreamState {
    std::shared_ptr<AnswerStream> stream;
    MHD_Connection* connection = nullptr;
    std::function<void()> wakeServer;
    std::mutex mutex;
    // Set by readStream() and cleared by resume(), both under the mutex, so each suspension is
    // matched by one resume.
    bool suspended = false;
    // Once set, the next read ends the answer with an error instead of asking the stream.
    bool gone = false;

    // May be called from any thread and at any time: a wake that comes while the connection is not
    // suspended does nothing, as the daemon will read again by itself.
    void resume() {
        {
            const std::lock_guard lock(mutex);
            if (!suspended) {
                return;
            }
            suspended = false;
            MHD_resume_connection(connection);
        }
        // The loop may be asleep in poll(), which the resume alone does not end.
        wakeServer();
    }
};

ssize_t readStream(void* cls, uint64_t, char* out, size_t max) {
    auto& s = **static_cast<std::shared_ptr<StreamState>*>(cls);
    // Held over both the read and the suspension. A wake that comes in between waits for the mutex
    // and then finds suspended set; without this it would be lost, and the connection would sleep
    // on with bytes to send.
    const std::lock_guard lock(s.mutex);
    if (s.gone) {
        return MHD_CONTENT_READER_END_WITH_ERROR;
    }
    const auto n = s.stream->read(out, static_cast<qsizetype>(max));
    if (!n) {
        return MHD_CONTENT_READER_END_OF_STREAM;
    }
    // Returning 0 without suspending would have the daemon ask again at once, over and over.
    if (*n == 0) {
        s.suspended = true;
        MHD_suspend_connection(s.connection);
    }
    return static_cast<ssize_t>(*n);
}

void freeStream(void* cls) {
    // The wake is taken away first, so the stream no longer calls into a state that is about to
    // go. Connection keeps only a weak pointer, so this share is what keeps the state alive while
    // the answer goes out.
    auto* held = static_cast<std::shared_ptr<StreamState>*>(cls);
    (*held)->stream->setWake({});
    (*held)->stream->finished();
    delete held;
}

}  // namespace

struct HttpServer::Connection {
    // Waiting is for a head, also between two requests on one connection; Reading runs from the
    // whole head to the answer or suspension; Suspended waits for a DeferredAnswer; Answering
    // lasts until onCompleted().
    enum class Phase { Waiting, Reading, Suspended, Answering };
    MHD_Connection* mhd = nullptr;
    int fd = -1;
    QString address;  // the peer's address without its port
    Phase phase = Phase::Waiting;
    // When the present Waiting or Reading began. Pieces of a body do not renew it, and the other
    // two phases do not use it.
    Clock::time_point since{};
    // The socket is shut down but the daemon has not yet reported it closed; watch() passes over
    // it.
    bool cut = false;
    std::shared_ptr<DeferredAnswer> deferred;  // while suspended
    std::weak_ptr<StreamState> stream;         // while a streamed answer goes out
    Clock::time_point streamWoken{};
};

struct HttpServer::Request {
    HttpRequest request;
    std::shared_ptr<DeferredAnswer> deferred;
    std::optional<ApiAnswer> early;  // the screen's refusal of a request without a body
    bool answered = false;           // a response is queued
    // access() and onCompleted() can both notice that the client left; this keeps the second from
    // counting it again.
    bool abandonCounted = false;
};

HttpServer::HttpServer() = default;

// Does nothing when the server never started or was stopped before, since stop() returns when
// there is no thread to join.
HttpServer::~HttpServer() {
    stop(errorAnswer(503, QStringLiteral("the service is stopping")), std::chrono::milliseconds(0));
}

// Until the daemon has started, each way out with false closes the listening socket here;
// afterwards the daemon holds it, until loop() takes it back to stop listening.
bool HttpServer::start(const Options& options, Handler handler, QString& error) {
    options_ = options;
    handler_ = std::move(handler);
    QString why;
    const int fd = listenOn(options_.address, options_.port, port_, why);
    if (fd < 0) {
        error = QStringLiteral("cannot listen on %1:%2: %3")
                    .arg(options_.address.toString())
                    .arg(options_.port)
                    .arg(why);
        return false;
    }
    // No flag asks for a thread of the daemon's own, so it works only inside MHD_run(), and its
    // callbacks run on the thread that calls that.
    unsigned int flags = MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
    tls_ = !options_.certificatePem.isEmpty() && !options_.keyPem.isEmpty();
    if (tls_) {
        if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
            ::close(fd);
            error = QStringLiteral("this build of libmicrohttpd has no TLS");
            return false;
        }
        flags |= MHD_USE_TLS;
        // libmicrohttpd reads them as C strings for as long as it runs.
        options_.certificatePem.append('\0');
        options_.keyPem.append('\0');
    }
    if (options_.address.protocol() == QAbstractSocket::IPv6Protocol) {
        flags |= MHD_USE_IPv6;
    }
    const HttpLimits& l = options_.limits;
    std::vector<MHD_OptionItem> items{
        {MHD_OPTION_LISTEN_SOCKET, fd, nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, l.maxConnections, nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(l.headMemory), nullptr},
        // Only a backstop: the heads' and bodies' own times are kept by watch().
        {MHD_OPTION_CONNECTION_TIMEOUT,
         static_cast<intptr_t>(std::max(l.headTimeout, l.bodyTimeout).count() * 2), nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&HttpServer::onCompleted), this},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&HttpServer::onConnection), this},
    };
    // The pointers are taken only now, after the terminators were appended, because append() may
    // move the bytes.
    if (tls_) {
        items.push_back(
            {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(options_.certificatePem.constData())});
        items.push_back(
            {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(options_.keyPem.constData())});
    }
    items.push_back({MHD_OPTION_END, 0, nullptr});
    // The port is 0 because the daemon is handed a socket that already listens.
    daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr,
                               reinterpret_cast<MHD_AccessHandlerCallback>(&HttpServer::onAccess),
                               this, MHD_OPTION_ARRAY, items.data(), MHD_OPTION_END);
    if (daemon_ == nullptr) {
        ::close(fd);
        error = tls_ ? QStringLiteral(
                           "cannot start HTTPS on %1:%2: the certificate or the key is "
                           "not PEM, or they do not belong together")
                           .arg(options_.address.toString())
                           .arg(port_)
                     : QStringLiteral("cannot start the HTTP server on %1:%2")
                           .arg(options_.address.toString())
                           .arg(port_);
        return false;
    }
    // Made before the thread, which polls it from its first round. Non-blocking, so that reading
    // it can never stall the loop.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { loop(); });
    return true;
}

// Only raises a flag: loop() does the work on its own thread in its next round. From now on
// answers also tell their clients that the connection closes.
void HttpServer::stopListening() {
    quiesce_ = true;
}

// Takes the waiting requests through in order: no new clients, `last` to each request still
// waiting, up to `flush` for the answers to go out, then the end of the thread and the daemon. It
// must not be called from the server's own thread, as in a handler or tick, because it joins that
// thread.
void HttpServer::stop(const ApiAnswer& last, std::chrono::milliseconds flush) {
    if (!thread_.joinable()) {
        return;
    }
    stopListening();
    {
        // Collected under the lock but answered after it, since send() calls out to resume
        // connections. The shared pointers keep each answer alive in between.
        std::vector<std::shared_ptr<DeferredAnswer>> open;
        {
            const std::lock_guard lock(waitingMutex_);
            for (const auto& w : waiting_) {
                if (auto d = w.lock()) {
                    open.push_back(std::move(d));
                }
            }
        }
        for (const auto& d : open) {
            d->send(last);
        }
    }
    // The answers go out from the server's thread; give them the time asked.
    const auto until = Clock::now() + flush;
    // inFlight falls in onCompleted(), so this ends early once the last request is done. A stream
    // that stays open keeps it above zero, and the wait then takes the whole of `flush`.
    while (Clock::now() < until && counters_.inFlight.load() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    quit_ = true;
    thread_.join();
    // Suspended connections must be resumed before the daemon may stop.
    for (const auto& c : connections_) {
        // Catches a request that began to wait after the list above was taken. For one already
        // answered, this send() does nothing.
        if (c->deferred) {
            c->deferred->send(last);
        }
        if (auto s = c->stream.lock()) {
            {
                const std::lock_guard lock(s->mutex);
                // Set before the resume, so that the reader ends the answer rather than finding no
                // bytes and suspending again.
                s->gone = true;
            }
            s->resume();
        }
    }
    // The loop is over, so this thread gives the daemon the round in which it takes up the resumed
    // connections.
    MHD_run(daemon_);
    // Comes before the eventfd is closed, since resuming a connection writes to it.
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    ::close(wakeFd_);
    wakeFd_ = -1;
}

void HttpServer::wake() const {
    // An eventfd takes an 8-byte number and adds it to its count. A write that fails because the
    // count is full loses nothing: the descriptor is readable already.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wakeFd_, &one, sizeof one);
}

void HttpServer::loop() {
    const auto* epoll = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_EPOLL_FD);
    // poll() passes over a negative descriptor, so without the epoll one the loop would still turn
    // on its timeout.
    const int epollFd = epoll != nullptr ? epoll->epoll_fd : -1;
    while (!quit_) {
        // quiesced_ makes this happen once. The daemon gives the listening socket back and leaves
        // closing it to the caller; connections already open are served on.
        if (quiesce_ && !quiesced_) {
            quiesced_ = true;
            const MHD_socket fd = MHD_quiesce_daemon(daemon_);
            if (fd != MHD_INVALID_SOCKET) {
                ::close(fd);
            }
        }
        // The daemon's sockets, and the wake-up of an answer given on another thread (the
        // daemon's own does not reach a loop run from outside).
        MHD_UNSIGNED_LONG_LONG due = 0;
        // The daemon's own deadline can only shorten the sleep: due in 10 ms gives 10, due in 200
        // ms gives 50, and none gives 50.
        int timeout = static_cast<int>(kWatchEvery.count());
        if (MHD_get_timeout(daemon_, &due) == MHD_YES) {
            timeout = static_cast<int>(std::min<MHD_UNSIGNED_LONG_LONG>(due, timeout));
        }
        pollfd fds[2] = {{epollFd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        ::poll(fds, 2, timeout);
        if ((fds[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            // One read sets the count back to zero, however many wakes came since the last.
            [[maybe_unused]] const auto n = ::read(wakeFd_, &count, sizeof count);
        }
        MHD_run(daemon_);
        const auto now = Clock::now();
        // Under load the loop turns far more often than this, so the time is checked. tick runs on
        // this thread too: while it works, no connection is served.
        if (now - lastWatch_ >= kWatchEvery) {
            lastWatch_ = now;
            watch(now);
            if (handler_.tick) {
                handler_.tick();
            }
        }
    }
}

void HttpServer::cut(Connection& c, std::atomic<std::uint64_t>& counter) {
    // The daemon sees the socket end and closes it itself: it stays the socket's one owner.
    ::shutdown(c.fd, SHUT_RDWR);
    // The entry stays in connections_ until the daemon reports the close; the mark keeps watch()
    // from cutting and counting it twice.
    c.cut = true;
    ++counter;
}

// Runs on the loop's thread between two rounds of the daemon. The first pass cuts what is too
// slow, looks after waiting and streaming connections and counts the rest; the second makes room
// if too many are left.
void HttpServer::watch(Clock::time_point now) {
    const HttpLimits& l = options_.limits;
    int live = 0;
    std::map<QString, int> perAddress;
    for (const auto& c : connections_) {
        if (c->cut) {
            continue;
        }
        switch (c->phase) {
            case Connection::Phase::Waiting:
                // Also ends a connection kept alive with no next request, since onCompleted() puts
                // it back in this phase with a fresh time.
                if (now - c->since > l.headTimeout) {
                    cut(*c, counters_.cutSlow);
                    continue;
                }
                break;
            case Connection::Phase::Reading:
                // Measured from the head, not from the last piece, so a client that sends a byte
                // now and then gains no time.
                if (now - c->since > l.bodyTimeout) {
                    cut(*c, counters_.cutSlow);
                    continue;
                }
                break;
            case Connection::Phase::Suspended: {
                if (c->deferred && clientLeft(c->fd)) {
                    c->deferred->gone_ = true;
                    // This answer has no reader; it is sent to resume the connection, so that the
                    // daemon can finish with it. If the worker has answered already, that answer
                    // stays.
                    c->deferred->send(errorAnswer(503, QStringLiteral("the client left")));
                }
                break;
            }
            case Connection::Phase::Answering:
                // Empty for an answer sent from a buffer, and once the daemon has freed the
                // stream's reader.
                if (auto s = c->stream.lock()) {
                    if (clientLeft(c->fd)) {
                        {
                            const std::lock_guard lock(s->mutex);
                            s->gone = true;
                        }
                        s->resume();
                    } else if (now - c->streamWoken > kStreamNudge) {
                        // A quiet stream is read now and then, so that it can say it lives.
                        c->streamWoken = now;
                        s->resume();
                    }
                }
                break;
        }
        // Reached only by connections that stay, as each cut above goes straight on to the next
        // one.
        ++live;
        ++perAddress[c->address];
    }
    // Room for new clients: idle connections go, those of the busiest address and the oldest
    // first.
    const int keep = l.maxConnections - l.freeSlots;
    if (live <= keep) {
        return;
    }
    // Only connections between requests are candidates. If there are too few of them, the number
    // stays above `keep` rather than a request being broken off.
    std::vector<Connection*> idle;
    for (const auto& c : connections_) {
        if (!c->cut && c->phase == Connection::Phase::Waiting) {
            idle.push_back(c.get());
        }
    }
    // With five connections from one address and four from another, the idle ones of the first
    // come before those of the second. Addresses with equal counts are mixed and ordered by age
    // alone.
    std::sort(idle.begin(), idle.end(), [&perAddress](const Connection* a, const Connection* b) {
        const int na = perAddress[a->address];
        const int nb = perAddress[b->address];
        return na != nb ? na > nb : a->since < b->since;
    });
    for (Connection* c : idle) {
        if (live <= keep) {
            break;
        }
        cut(*c, counters_.cutIdle);
        --perAddress[c->address];
        --live;
    }
}

// Gives the entry that onConnection() stored with the socket, or null when the daemon has none;
// callers check for that.
HttpServer::Connection* HttpServer::connectionOf(MHD_Connection* connection) {
    const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info != nullptr ? static_cast<Connection*>(info->socket_context) : nullptr;
}

void HttpServer::onConnection(void* self, MHD_Connection* connection, void** socketContext,
                              int what) {
    auto* server = static_cast<HttpServer*>(self);
    if (what == MHD_CONNECTION_NOTIFY_STARTED) {
        // Kept in connections_ until the daemon says it closed; the daemon holds a pointer.
        auto& c = server->connections_.emplace_back(std::make_unique<Connection>());
        c->mhd = connection;
        if (const auto* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
            c->fd = info->connect_fd;
        }
        if (const auto* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
            const QString peer = peerText(info->client_addr);
            // Cut at the last colon because an IPv6 address has colons of its own. Without the
            // port, all connections of one client host count together in watch().
            c->address = peer.left(peer.lastIndexOf(QLatin1Char(':')));
        }
        c->since = Clock::now();
        ++server->counters_.connections;
        *socketContext = c.get();
        return;
    }
    auto* c = static_cast<Connection*>(*socketContext);
    if (c == nullptr) {
        return;
    }
    auto& all = server->connections_;
    all.erase(
        std::remove_if(all.begin(), all.end(), [c](const auto& kept) { return kept.get() == c; }),
        all.end());
    --server->counters_.connections;
    *socketContext = nullptr;
}

int HttpServer::onAccess(void* self, MHD_Connection* connection, const char* url,
                         const char* method, const char*, const char* upload,
                         std::size_t* uploadSize, void** requestContext) {
    // The daemon keeps this slot for each request and passes it to every call for it. It is null
    // on the first, which is how access() knows the head; the reference lets access() fill it.
    auto*& request = reinterpret_cast<Request*&>(*requestContext);
    return static_cast<HttpServer*>(self)->access(connection, url, method, upload, uploadSize,
                                                  request);
}

// The end of a request, whether its answer went out or the connection broke. It frees what
// access() allocated and lowers the count that stop() waits on.
void HttpServer::onCompleted(void* self, MHD_Connection* connection, void** requestContext,
                             int why) {
    auto* server = static_cast<HttpServer*>(self);
    auto* request = static_cast<Request*>(*requestContext);
    // Null when the request ended before access() was called for it, in which case nothing was
    // counted either.
    if (request != nullptr) {
        // An answer that was awaited and did not reach its client: counted once.
        if (request->deferred && !request->abandonCounted &&
            (why != MHD_REQUEST_TERMINATED_COMPLETED_OK || request->deferred->clientGone())) {
            ++server->counters_.abandoned;
        }
        delete request;
        *requestContext = nullptr;
        --server->counters_.inFlight;
    }
    if (Connection* c = connectionOf(connection)) {
        c->phase = Connection::Phase::Waiting;
        // The time allowed for the next head on this connection starts here.
        c->since = Clock::now();
        c->deferred.reset();
    }
}

namespace {

ApiAnswer bodyTooLarge(qint64 limit) {
    return errorAnswer(413, QStringLiteral("the body is over %1 bytes").arg(limit));
}

enum MHD_Result collectQuery(void* cls, enum MHD_ValueKind, const char* key, const char* value) {
    auto* query = static_cast<std::vector<std::pair<QByteArray, QByteArray>>*>(cls);
    // The value is null for a key without "=", as in "?all", and is kept as empty. Repeated keys
    // are all kept, in the order given.
    query->emplace_back(QByteArray(key), value != nullptr ? QByteArray(value) : QByteArray());
    return MHD_YES;
}

}  // namespace

// Called first with no request, when the head is in; then with *uploadSize above zero for each
// piece of the body; then with zero at its end, and once more after a suspended connection is
// resumed. The branches below follow that order, and each call takes the first that fits.
int HttpServer::access(MHD_Connection* connection, const char* url, const char* method,
                       const char* upload, std::size_t* uploadSize, Request*& request) {
    Connection* c = connectionOf(connection);
    if (request == nullptr) {
        // The head is whole; nothing of the body has been read.
        request = new Request;  // the daemon holds it until onCompleted
        ++counters_.requests;
        ++counters_.inFlight;
        if (c != nullptr) {
            c->phase = Connection::Phase::Reading;
            c->since = Clock::now();
        }
        HttpRequest& r = request->request;
        r.method = method;
        r.path = url;
        MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &collectQuery, &r.query);
        if (const char* a = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                        MHD_HTTP_HEADER_AUTHORIZATION)) {
            r.authorization = a;
        }
        if (const char* id =
                MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Last-Event-ID")) {
            r.lastEventId = id;
        }
        if (const char* n = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                        MHD_HTTP_HEADER_CONTENT_LENGTH)) {
            // A length that is not a number leaves contentLength unset, and the size is then
            // checked as the pieces come.
            bool ok = false;
            const qint64 length = QByteArray(n).trimmed().toLongLong(&ok);
            if (ok) {
                r.contentLength = length;
            }
        }
        if (const auto* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
            r.peer = peerText(info->client_addr);
        }
        // Asked before any of the body is read, so a refusal costs no memory for it. Without a
        // screen every request passes. A body of exactly maxBody bytes is still taken.
        std::optional<ApiAnswer> refused = handler_.screen ? handler_.screen(r) : std::nullopt;
        if (!refused && r.contentLength && *r.contentLength > options_.limits.maxBody) {
            refused = bodyTooLarge(options_.limits.maxBody);
        }
        if (!refused) {
            return MHD_YES;
        }
        // A request with a body is answered before any of it is read, and its connection then
        // closes; one without waits for the call that ends the request, so its connection lives.
        const char* chunked = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                          MHD_HTTP_HEADER_TRANSFER_ENCODING);
        if ((r.contentLength && *r.contentLength > 0) || chunked != nullptr) {
            return answer(connection, *request, *refused);
        }
        request->early = std::move(refused);
        return MHD_YES;
    }
    if (request->answered) {
        *uploadSize = 0;  // the rest of a refused body is not kept
        return MHD_YES;
    }
    // Setting *uploadSize to zero tells the daemon that the piece was taken; bytes left over would
    // be offered again.
    if (*uploadSize > 0) {
        // A body of unannounced length that grows too large is let pass unkept, and refused at
        // its end (an answer cannot go out in the middle of a body).
        QByteArray& body = request->request.body;
        // With a limit of 100, 90 bytes held and a piece of 20 make 110: the body is dropped and
        // its memory released. Later pieces would fit the emptied body, but find `early` set and
        // are not kept.
        if (body.size() + static_cast<qint64>(*uploadSize) > options_.limits.maxBody) {
            body.clear();
            body.squeeze();
            request->early = bodyTooLarge(options_.limits.maxBody);
        } else if (!request->early) {
            body.append(upload, static_cast<qsizetype>(*uploadSize));
        }
        *uploadSize = 0;
        return MHD_YES;
    }
    if (request->early) {
        const ApiAnswer early = *request->early;
        return answer(connection, *request, early);
    }
    if (request->deferred) {
        // Resumed: the answer has come.
        std::optional<ApiAnswer> given;
        {
            const std::lock_guard lock(request->deferred->mutex_);
            given = request->deferred->answer_;
        }
        if (request->deferred->clientGone()) {
            // Marks the loss as counted, so onCompleted() does not count it again.
            request->abandonCounted = true;
            ++counters_.abandoned;
        }
        return answer(connection, *request,
                      given.value_or(errorAnswer(503, QStringLiteral("no answer"))));
    }
    // A handler that returns nothing promises to send to `later`. If it never does, the request
    // waits until its client leaves or the service stops.
    auto later = std::make_shared<DeferredAnswer>();
    std::optional<ApiAnswer> now = handler_.handle ? handler_.handle(request->request, later)
                                                   : errorAnswer(404, QStringLiteral("no handler"));
    if (now) {
        return answer(connection, *request, *now);
    }
    // The request keeps its own share, so the answer is still there for the call after the resume.
    request->deferred = later;
    {
        // Held over the check, the suspension and the setting of resume_. An answer from another
        // thread thus comes either before, and is seen here, or after, and finds resume_ to call.
        // In between it would find nothing to resume, and the connection would hang.
        const std::lock_guard lock(later->mutex_);
        if (later->answer_) {
            // It came before the request could wait for it.
            const ApiAnswer given = *later->answer_;
            return answer(connection, *request, given);
        }
        MHD_suspend_connection(connection);
        // Runs on the thread that sends the answer. The daemon then calls access() again on the
        // server's thread, where the answer is queued.
        later->resume_ = [this, connection] {
            MHD_resume_connection(connection);
            wake();
        };
    }
    if (c != nullptr) {
        c->phase = Connection::Phase::Suspended;
        c->deferred = later;
    }
    {
        // stop() reads this list from another thread, hence the lock. The weak pointers do not
        // keep finished answers alive, and clearing out the expired ones on each addition stops
        // the list from growing with every request served.
        const std::lock_guard lock(waitingMutex_);
        std::erase_if(waiting_, [](const std::weak_ptr<DeferredAnswer>& w) { return w.expired(); });
        waiting_.push_back(later);
    }
    return MHD_YES;
}

int HttpServer::answer(MHD_Connection* connection, Request& request, const ApiAnswer& answer) {
    // Set first, so that pieces of a refused body that still arrive are dropped by access().
    request.answered = true;
    Connection* c = connectionOf(connection);
    if (c != nullptr) {
        c->phase = Connection::Phase::Answering;
        // Ends the watch for a client leaving while it waits; a stream is watched through
        // c->stream instead.
        c->deferred.reset();
    }
    MHD_Response* response = nullptr;
    if (answer.stream) {
        auto state = std::make_shared<StreamState>();
        state->stream = answer.stream;
        state->connection = connection;
        state->wakeServer = [this] { wake(); };
        // The state owns the stream, so a wake that owned the state would keep both alive for
        // ever; hence the weak pointer.
        answer.stream->setWake([weak = std::weak_ptr(state)] {
            if (auto s = weak.lock()) {
                s->resume();
            }
        });
        if (c != nullptr) {
            c->stream = state;
            c->streamWoken = Clock::now();
        }
        // The daemon holds this share of the state until it frees the reader (freeStream).
        response =
            MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, &readStream,
                                              new std::shared_ptr<StreamState>(state), &freeStream);
    } else {
        // Copied, because `answer` may be gone before the daemon has sent the last of it.
        response = MHD_create_response_from_buffer(static_cast<std::size_t>(answer.body.size()),
                                                   const_cast<char*>(answer.body.constData()),
                                                   MHD_RESPMEM_MUST_COPY);
    }
    if (response == nullptr) {
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.mimeType.constData());
    for (const auto& [name, value] : answer.headers) {
        MHD_add_response_header(response, name.constData(), value.constData());
    }
    // A client would otherwise keep its connection for another request while the server is
    // stopping.
    if (quiesce_) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    }
    const enum MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned int>(answer.status), response);
    // The queued response has a reference of the daemon's own, so this gives up only ours. If
    // queueing failed, it frees the response here, and a stream's reader with it.
    MHD_destroy_response(response);
    return queued;
}

}  // namespace nocta
