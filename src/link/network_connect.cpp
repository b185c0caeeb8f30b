// Reaching the server: the host name's addresses, the connection, and why it failed.
#include "link/network_driver.h"

#include "link/network_text.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace nocta {

// The addresses of `host`, looked up on a thread of its own so that a name server that does not
// answer holds the caller no longer than the deadline; the lookup then finishes unheard.
std::optional<QHostInfo> NetworkPortDriver::systemLookUp(const QString& host,
                                                         const QDeadlineTimer& deadline) {
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<QHostInfo> info;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, host] {
        QHostInfo info = QHostInfo::fromName(host);
        const std::lock_guard lock(shared->mutex);
        shared->info = std::move(info);
        shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    shared->done.wait_for(lock, std::chrono::milliseconds(deadline.remainingTime()),
                          [&] { return shared->info.has_value(); });
    return shared->info;
}

bool NetworkPortDriver::connectTo(const NetworkPort& port, const QDeadlineTimer& deadline) {
    QList<QHostAddress> addresses;
    if (QHostAddress literal; literal.setAddress(port.host)) {
        addresses << literal;
    } else {
        const std::optional<QHostInfo> info = lookUp_(port.host, deadline);
        if (!info) {
            return fail(Failure::TimedOut,
                        portText(QT_TRANSLATE_NOOP("nocta::NetworkPort",
                                                   "нет ответа сервера имён для %1 за %2 с"))
                            .arg(port.host)
                            .arg(kConnectMs / 1000));
        }
        if (info->error() != QHostInfo::NoError || info->addresses().isEmpty()) {
            return fail(Failure::NameNotFound,
                        portText(QT_TRANSLATE_NOOP("nocta::NetworkPort", "имя хоста %1 не найдено"))
                            .arg(port.host));
        }
        addresses = info->addresses();
    }
    // A name may stand for several addresses (IPv6 and IPv4): the first that takes the
    // connection wins; the last one's failure is the one reported. Each gets its share of the
    // time left, so that one that swallows the connection without a word (a black hole) does
    // not use up the time of those after it.
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const qint64 left = std::max<qint64>(deadline.remainingTime(), 0);
        const qint64 share = left / (addresses.size() - i);
        socket_ = std::make_unique<QTcpSocket>();
        // What piles up while nobody reads stops here; the connection's own flow control then
        // holds the server back, and its serial side drops what its line brings on top.
        socket_->setReadBufferSize(kReadBufferBytes);
        socket_->connectToHost(addresses[i], port.port);
        if (socket_->waitForConnected(static_cast<int>(share))) {
            // Every write goes out as it is made: the pauses between a command's bytes must
            // reach the server as pauses.
            socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            const std::uint64_t connection = connection_;
            const auto gone = [this, connection] {
                // Noticed from the event loop (or inside a wait of this driver's own): told
                // later, from the event loop, so that the listener never runs inside a call.
                QMetaObject::invokeMethod(
                    &notices_,
                    [this, connection] {
                        if (connection == connection_ && socket_) {
                            socketGone();
                        }
                    },
                    Qt::QueuedConnection);
            };
            QObject::connect(socket_.get(), &QTcpSocket::disconnected, &notices_, gone);
            QObject::connect(socket_.get(), &QTcpSocket::errorOccurred, &notices_,
                             [gone](QAbstractSocket::SocketError error) {
                                 if (error != QAbstractSocket::SocketTimeoutError) {
                                     gone();
                                 }
                             });
            return true;
        }
        if (deadline.hasExpired()) {
            break;
        }
    }
    return failFromSocket();
}

bool NetworkPortDriver::failFromSocket() {
    const NetworkPort& port = *address_;
    switch (socket_->error()) {
        case QAbstractSocket::ConnectionRefusedError:
            return fail(
                Failure::Refused,
                portText(QT_TRANSLATE_NOOP("nocta::NetworkPort",
                                           "соединение отвергнуто: порт %1 на %2 никто не слушает"))
                    .arg(port.port)
                    .arg(port.host));
        case QAbstractSocket::HostNotFoundError:
            return fail(Failure::NameNotFound,
                        portText(QT_TRANSLATE_NOOP("nocta::NetworkPort", "имя хоста %1 не найдено"))
                            .arg(port.host));
        case QAbstractSocket::NetworkError:
            return fail(Failure::Unreachable,
                        portText(QT_TRANSLATE_NOOP("nocta::NetworkPort", "хост %1 недоступен (%2)"))
                            .arg(port.host, socket_->errorString()));
        case QAbstractSocket::SocketTimeoutError:
            return fail(
                Failure::TimedOut,
                portText(QT_TRANSLATE_NOOP("nocta::NetworkPort", "нет соединения с %1 за %2 с"))
                    .arg(port.host)
                    .arg(kConnectMs / 1000));
        case QAbstractSocket::RemoteHostClosedError:
            return fail(Failure::Dropped, portText(QT_TRANSLATE_NOOP(
                                              "nocta::NetworkPort", "сервер разорвал соединение")));
        default:
            return fail(Failure::Unreachable,
                        portText(QT_TRANSLATE_NOOP("nocta::NetworkPort", "нет соединения с %1: %2"))
                            .arg(port.host, socket_->errorString()));
    }
}

}  // namespace nocta
