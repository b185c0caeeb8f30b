/*
 * Runs a one-client Telnet server on its own thread and hands what the client does to another
 * thread as a queue of numbered events. On the server's thread, bytes read from the socket are
 * decoded, split into data and COM-port commands, and queued through post(); the line's thread
 * takes them with next(). The other way, the line's thread never touches a socket: its calls are
 * queued to the endpoint's event loop, each naming the connection it is meant for. The queue,
 * held_ and throttled_ are shared under one mutex, while the line's state and the last gone
 * connection are atomics. start() must come before the other calls, since they need the endpoint
 * it creates.
 */
#include "service/share_port.h"

#include "link/telnet_codec.h"

#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>

#include <poll.h>

namespace nocta {

// The sockets, on the share port's own thread.
class ShareEndpoint : public QObject {
public:
    explicit ShareEndpoint(SharePort& owner) : owner_(owner) {}

    // Runs on the share port's thread, not in the constructor, because the server and the timer
    // must belong to the thread whose event loop serves them.
    bool listen(const QHostAddress& address, quint16 port, QString& why) {
        server_ = new QTcpServer(this);
        if (!server_->listen(address, port)) {
            why = server_->errorString();
            return false;
        }
        connect(server_, &QTcpServer::newConnection, this, [this] { accept(); });
        // A client whose bytes wait for the line is not read, so its leaving would not be seen
        // by reading: the socket is looked at for the peer's hang-up meanwhile.
        hangUpWatch_ = new QTimer(this);
        hangUpWatch_->setInterval(50);
        connect(hangUpWatch_, &QTimer::timeout, this, [this] { watchHangUp(); });
        return true;
    }

    // Calls arrive queued, so the client may have changed meanwhile: bytes meant for connection 7
    // are dropped when 8 is on.
    void send(std::uint64_t connection, const QByteArray& bytes) {
        if (client_ && connection == connection_) {
            toClient(bytes);
        }
    }

    // Closes gently: bytes already written still go out before the socket disconnects, unlike the
    // abort in cutOff().
    void hangUp(std::uint64_t connection) {
        if (client_ && connection == connection_) {
            client_->disconnectFromHost();
        }
    }

    void cutOff(std::uint64_t connection, const QString& why) {
        if (client_ && connection == connection_) {
            cutOff(why);
        }
    }

    // The line took some of the client's bytes: read on if the client's socket holds more.
    void readMore() {
        if (client_) {
            read(client_);
        }
    }

    // Written by the line's thread and read here when a client comes in. It starts false, so
    // clients are turned away until the line is reported open.
    std::atomic<bool> lineOpen{false};

private:
    void accept() {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            socket->setParent(this);
            if (client_ || !lineOpen) {
                // ser2net's words, which the command-line tool knows as a busy port.
                socket->write(client_
                                  ? QByteArrayLiteral("Port already in use\r\n")
                                  : QByteArrayLiteral("Port is not open: the line is down\r\n"));
                // Connected before the disconnect is asked for, so the socket is deleted even if
                // it closes at once.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                socket->disconnectFromHost();
                continue;
            }
            client_ = socket;
            // Numbers only grow, which SharePort::gone() relies on: the first client is 1 while
            // gone_ starts at 0, and a number at or below gone_ counts as gone.
            ++connection_;
            // A fresh codec, so that a command the previous client left half sent cannot swallow
            // the new one's first bytes.
            codec_ = TelnetCodec(TelnetCodec::Role::Server);
            // Qt keeps no more of the client's bytes than the line is ready for.
            socket->setReadBufferSize(SharePort::kMaxFromClient);
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] { gone(socket, {}); });
            hangUpWatch_->start();
            ShareEvent event;
            event.kind = ShareEvent::Kind::Connected;
            event.connection = connection_;
            event.at = ShareEvent::Clock::now();
            event.peer = QStringLiteral("%1:%2")
                             .arg(socket->peerAddress().toString())
                             .arg(socket->peerPort());
            // Connected is queued before any data, as the read handler runs on this same thread
            // and cannot start until this returns.
            owner_.post(std::move(event));
        }
    }

    // May end the connection: past 262144 unsent bytes the client is cut off and client_ becomes
    // null, so a caller must check client_ before going on.
    void toClient(const QByteArray& bytes) {
        client_->write(bytes);
        if (client_->bytesToWrite() > SharePort::kMaxToClient) {
            cutOff(QStringLiteral("it did not read what the line sent it"));
        }
    }

    void cutOff(const QString& why) {
        QTcpSocket* socket = client_;
        socket->abort();
        gone(socket, why);
    }

    void watchHangUp() {
        if (!client_) {
            hangUpWatch_->stop();
            return;
        }
        // A client that closed its side is gone, though its last bytes may still wait unread.
        pollfd p{static_cast<int>(client_->socketDescriptor()), POLLRDHUP, 0};
        // The zero timeout keeps the event loop from blocking, and a negative descriptor means the
        // socket has none to look at.
        if (p.fd >= 0 && ::poll(&p, 1, 0) > 0 &&
            (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
            cutOff({});
        }
    }

    void read(QTcpSocket* socket) {
        if (socket != client_) {
            return;
        }
        // Only this thread adds to the queue, so the room can only grow between this check and the
        // posts below.
        const qsizetype room = owner_.room();
        if (room <= 0) {
            return;  // the line's thread asks again when it has taken some
        }
        // Taken once for the whole read: data and commands that were read together carry the same
        // arrival time.
        const auto at = ShareEvent::Clock::now();
        codec_.decode(socket->read(room));
        if (const QByteArray answers = codec_.takeAnswers(); !answers.isEmpty()) {
            toClient(answers);
            // Writing the answers may have cut the client off; posting its data now would put
            // events after its Disconnected.
            if (!client_) {
                return;
            }
        }
        if (codec_.broken()) {
            cutOff(QStringLiteral("it broke the Telnet protocol"));
            return;
        }
        // Commands and data in the order they came: each command knows how much data was
        // before it.
        int taken = 0;
        const QByteArray data = codec_.peekData();
        // Posts the data from taken up to upTo, counted from the start of this read. With data
        // ABCDE and a command that has 2 bytes before it, the events are AB, the command, then
        // CDE.
        const auto postData = [&](int upTo) {
            if (upTo > taken) {
                ShareEvent event;
                event.connection = connection_;
                event.at = at;
                event.bytes = data.mid(taken, upTo - taken);
                owner_.post(std::move(event));
                taken = upTo;
            }
        };
        for (ComPortReply& command : codec_.takeReplies()) {
            postData(command.dataBefore);
            ShareEvent event;
            event.kind = ShareEvent::Kind::ComPort;
            event.connection = connection_;
            event.at = at;
            event.command = command.command;
            event.bytes = std::move(command.value);
            owner_.post(std::move(event));
        }
        postData(static_cast<int>(data.size()));
        codec_.dropData();
    }

    void gone(QTcpSocket* socket, const QString& why) {
        // Deleted later, not here, because this can run inside the socket's own disconnected
        // signal.
        socket->deleteLater();
        if (socket != client_) {
            return;
        }
        // Cleared before the event is posted, so the next client can be accepted and late sends
        // for this one find no match.
        client_ = nullptr;
        hangUpWatch_->stop();
        ShareEvent event;
        event.kind = ShareEvent::Kind::Disconnected;
        event.connection = connection_;
        event.at = ShareEvent::Clock::now();
        event.why = why;
        owner_.post(std::move(event));
    }

    SharePort& owner_;
    QTcpServer* server_ = nullptr;
    QTimer* hangUpWatch_ = nullptr;
    QPointer<QTcpSocket> client_;
    std::uint64_t connection_ = 0;
    TelnetCodec codec_{TelnetCodec::Role::Server};
};

SharePort::SharePort(QString line, QHostAddress address, quint16 port)
    : line_(std::move(line)), address_(std::move(address)), port_(port) {}

// The endpoint is deleted on its own thread, where its sockets and timer live, and calls still
// queued for it are discarded with it. The wait is blocking, so destroying the port from its own
// thread would deadlock. Without a start() there is nothing to undo.
SharePort::~SharePort() {
    if (!thread_) {
        return;
    }
    QMetaObject::invokeMethod(
        endpoint_, [e = endpoint_] { delete e; }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

bool SharePort::start(QString& why) {
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("share ") + line_);
    auto endpoint = std::make_unique<ShareEndpoint>(*this);
    endpoint->moveToThread(thread_.get());
    endpoint_ = endpoint.release();  // deleted on its thread by the destructor
    thread_->start();
    bool listening = false;
    // Must block: the lambda writes to listening and why on this caller's stack. After a failure
    // the thread keeps running until the destructor ends it.
    QMetaObject::invokeMethod(
        endpoint_, [&] { listening = endpoint_->listen(address_, port_, why); },
        Qt::BlockingQueuedConnection);
    return listening;
}

qsizetype SharePort::room() const {
    const std::lock_guard lock(mutex_);
    return kMaxFromClient - held_;
}

void SharePort::post(ShareEvent event) {
    const std::lock_guard lock(mutex_);
    if (event.kind == ShareEvent::Kind::Disconnected) {
        // What it sent and the line has not taken is nobody's now: the relay finishes the
        // command under way, if one is, and drops the rest.
        gone_ = event.connection;
    } else {
        held_ += event.bytes.size();
        // Set when held_ reaches 4096 and kept until next() brings it down to 2048 or less, so the
        // endpoint is woken once for a good stretch of room and not for every event taken.
        throttled_ = throttled_ || held_ >= kMaxFromClient;
    }
    events_.push_back(std::move(event));
    arrived_.notify_all();
}

std::optional<ShareEvent> SharePort::next(std::chrono::microseconds wait) {
    bool readMore = false;
    std::optional<ShareEvent> out;
    {
        std::unique_lock lock(mutex_);
        // A zero wait only looks and never blocks; the predicate keeps a spurious wake-up from
        // ending the wait early.
        if (events_.empty() && wait.count() > 0) {
            arrived_.wait_for(lock, wait, [this] { return !events_.empty(); });
        }
        if (events_.empty()) {
            return std::nullopt;
        }
        out = std::move(events_.front());
        events_.pop_front();
        held_ -= out->bytes.size();
        // Once half the room is free again the client's socket is read on.
        if (throttled_ && held_ <= kMaxFromClient / 2) {
            throttled_ = false;
            readMore = true;
        }
    }
    // Asked for after the mutex is released, and queued, so the socket is read on its own thread.
    if (readMore) {
        QMetaObject::invokeMethod(
            endpoint_, [e = endpoint_] { e->readMore(); }, Qt::QueuedConnection);
    }
    return out;
}

bool SharePort::eventsWaiting() const {
    const std::lock_guard lock(mutex_);
    return !events_.empty();
}

void SharePort::sendData(std::uint64_t connection, QByteArray bytes) {
    QByteArray escaped = TelnetCodec::escape(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<int>(bytes.size()));
    QMetaObject::invokeMethod(
        endpoint_, [e = endpoint_, connection, b = std::move(escaped)] { e->send(connection, b); },
        Qt::QueuedConnection);
}

// The reply carries the command's code plus the server offset, so command 1 is answered as 101. It
// takes the same queued path as sendData(), which keeps answers and line bytes in the order they
// were given.
void SharePort::answer(std::uint64_t connection, std::uint8_t command, QByteArray value) {
    QByteArray bytes = TelnetCodec::comPortCommand(
        static_cast<std::uint8_t>(command + comport::kServerOffset), value);
    QMetaObject::invokeMethod(
        endpoint_, [e = endpoint_, connection, b = std::move(bytes)] { e->send(connection, b); },
        Qt::QueuedConnection);
}

void SharePort::hangUp(std::uint64_t connection) {
    QMetaObject::invokeMethod(
        endpoint_, [e = endpoint_, connection] { e->hangUp(connection); }, Qt::QueuedConnection);
}

void SharePort::cutOff(std::uint64_t connection, const QString& why) {
    // Raised here at once, so gone() is true for the caller before the endpoint has acted; the
    // maximum keeps an older number from lowering it.
    gone_ = std::max(gone_.load(), connection);
    QMetaObject::invokeMethod(
        endpoint_, [e = endpoint_, connection, why] { e->cutOff(connection, why); },
        Qt::QueuedConnection);
}

// Affects only clients that come in afterwards; one already connected stays until hangUp() or
// cutOff(). Before start() there is no endpoint and the call does nothing.
void SharePort::setLineOpen(bool open) {
    if (endpoint_) {
        endpoint_->lineOpen = open;
    }
}

}  // namespace nocta
