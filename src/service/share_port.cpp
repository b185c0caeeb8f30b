/*
 * Serves a line to one TCP client at a time and passes work between two threads. ShareEndpoint
 * lives on SharePort's thread, owns the sockets and turns what happens on them into ShareEvents,
 * which the line's thread takes from a locked queue with next(). The other way, sendData(),
 * answer() and hangUp() are queued onto the endpoint's thread. They carry the connection's number,
 * so a late call for an earlier client has no effect. start() creates the endpoint and has to come
 * before them.
 */
#include "service/share_port.h"

#include "link/telnet_codec.h"

#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>

namespace nocta {

// The sockets, on the share port's own thread.
class ShareEndpoint : public QObject {
public:
    explicit ShareEndpoint(SharePort& owner) : owner_(owner) {}

    // Has to run on the endpoint's thread, because the server and its sockets belong to the thread
    // that creates them; start() calls it there.
    bool listen(const QHostAddress& address, quint16 port, QString& why) {
        server_ = new QTcpServer(this);
        if (!server_->listen(address, port)) {
            why = server_->errorString();
            return false;
        }
        connect(server_, &QTcpServer::newConnection, this, [this] { accept(); });
        return true;
    }

    // The call was queued, so the client may have changed since: bytes meant for connection 3 are
    // dropped once connection 4 is in place.
    void send(std::uint64_t connection, const QByteArray& bytes) {
        if (client_ && connection == connection_) {
            client_->write(bytes);
        }
    }

    // Bytes already written still go out before the socket closes. The Disconnected event follows
    // from gone(), not from here.
    void hangUp(std::uint64_t connection) {
        if (client_ && connection == connection_) {
            client_->disconnectFromHost();
        }
    }

    // Set from the line's thread and read in accept(), hence atomic. Clients are turned away until
    // it is first set to true.
    std::atomic<bool> lineOpen{false};

private:
    void accept() {
        // One newConnection signal can stand for several waiting sockets, so all of them are
        // taken.
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            socket->setParent(this);
            if (client_ || !lineOpen) {
                // ser2net's words, which the command-line tool knows as a busy port.
                socket->write(client_
                                  ? QByteArrayLiteral("Port already in use\r\n")
                                  : QByteArrayLiteral("Port is not open: the line is down\r\n"));
                // Connected before the hang-up so that the signal cannot be missed. A refused
                // socket gets no number and posts no events; it deletes itself once its message is
                // out.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                socket->disconnectFromHost();
                continue;
            }
            client_ = socket;
            ++connection_;
            // A fresh codec, so that half a command or an option state of the previous client does
            // not reach this one.
            codec_ = TelnetCodec(TelnetCodec::Role::Server);
            // Sends small writes at once instead of gathering them, which keeps the timing of
            // short replies.
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] { gone(socket); });
            ShareEvent event;
            event.kind = ShareEvent::Kind::Connected;
            event.connection = connection_;
            event.at = ShareEvent::Clock::now();
            event.peer = QStringLiteral("%1:%2")
                             .arg(socket->peerAddress().toString())
                             .arg(socket->peerPort());
            owner_.post(std::move(event));
        }
    }

    void read(QTcpSocket* socket) {
        if (socket != client_) {
            return;
        }
        // Taken before decoding and shared by all events of this read, since the relay works out
        // the client's gaps from it.
        const auto at = ShareEvent::Clock::now();
        codec_.decode(socket->readAll());
        // Telnet's own negotiation is answered right here and does not wait for a busy line's
        // thread.
        if (const QByteArray answers = codec_.takeAnswers(); !answers.isEmpty()) {
            socket->write(answers);
        }
        if (codec_.broken()) {
            // The abort raises the disconnected signal, so gone() still posts the Disconnected
            // event; what this read decoded is not posted.
            socket->abort();
            return;
        }
        // Commands and data in the order they came: each command knows how much data was
        // before it.
        int taken = 0;
        const QByteArray data = codec_.peekData();
        // Posts the data not yet posted, up to an offset. With five data bytes and a command that
        // has three before it, the events are bytes 0 to 2, the command, then bytes 3 and 4.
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

    void gone(QTcpSocket* socket) {
        // Deferred, because this runs inside a signal of the same socket.
        socket->deleteLater();
        if (socket != client_) {
            return;
        }
        client_ = nullptr;
        ShareEvent event;
        event.kind = ShareEvent::Kind::Disconnected;
        event.connection = connection_;
        event.at = ShareEvent::Clock::now();
        owner_.post(std::move(event));
    }

    SharePort& owner_;
    QTcpServer* server_ = nullptr;
    QPointer<QTcpSocket> client_;
    std::uint64_t connection_ = 0;
    TelnetCodec codec_{TelnetCodec::Role::Server};
};

SharePort::SharePort(QString line, QHostAddress address, quint16 port)
    : line_(std::move(line)), address_(std::move(address)), port_(port) {}

// The endpoint is deleted on its own thread, where its sockets live, and the call blocks until
// that is done; only then may the event loop stop. For the same reason the destructor must not run
// on the share port's thread, where it would wait for itself.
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
    // The call blocks until listen() has returned, which is what lets it write to this local and
    // to the caller's `why` by reference. After a failure the thread stays up until the destructor
    // ends it.
    bool listening = false;
    QMetaObject::invokeMethod(
        endpoint_, [&] { listening = endpoint_->listen(address_, port_, why); },
        Qt::BlockingQueuedConnection);
    return listening;
}

void SharePort::post(ShareEvent event) {
    const std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    arrived_.notify_all();
}

// The condition is checked again on each wake-up, so a spurious one does not end the wait early. A
// zero wait only looks at the queue, which is how the relay drains it.
std::optional<ShareEvent> SharePort::next(std::chrono::microseconds wait) {
    std::unique_lock lock(mutex_);
    if (events_.empty() && wait.count() > 0) {
        arrived_.wait_for(lock, wait, [this] { return !events_.empty(); });
    }
    if (events_.empty()) {
        return std::nullopt;
    }
    ShareEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

bool SharePort::eventsWaiting() const {
    const std::lock_guard lock(mutex_);
    return !events_.empty();
}

void SharePort::sendData(std::uint64_t connection, QByteArray bytes) {
    // Escaping keeps a data byte of 255 from being read as the start of a Telnet command.
    QByteArray escaped = TelnetCodec::escape(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<int>(bytes.size()));
    QMetaObject::invokeMethod(
        endpoint_, [e = endpoint_, connection, b = std::move(escaped)] { e->send(connection, b); },
        Qt::QueuedConnection);
}

void SharePort::answer(std::uint64_t connection, std::uint8_t command, QByteArray value) {
    // The client tells answers from requests by the offset: command 1 is answered as 101.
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

// Does nothing before start(), as there is no endpoint yet. Closing only turns new clients away;
// the one already connected is hung up on by the relay.
void SharePort::setLineOpen(bool open) {
    if (endpoint_) {
        endpoint_->lineOpen = open;
    }
}

}  // namespace nocta
