#pragma once

// A misbehaving "serial server" of a test's own on 127.0.0.1: it takes one connection and runs a
// script on it, on a thread of its own, so that it goes on sending while the program under test
// blocks in a read or a connect:
//
//     nocta::test::ScriptedServer server([](ScriptedServer::Peer& peer) {
//         peer.send("\xFF\xFD\x2C");
//         while (peer.send(QByteArray(4096, 'A'))) {}   // until the test ends or the peer goes
//     });
//     // open server.url("tcp")
#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nocta::test {

class ScriptedServer {
public:
    class Peer {
    public:
        // Sends all of `bytes`; false once the server is ending or the peer has gone.
        bool send(const QByteArray& bytes) {
            qsizetype at = 0;
            while (at < bytes.size()) {
                if (ending_) {
                    return false;
                }
                pollfd p{fd_, POLLOUT, 0};
                if (::poll(&p, 1, 20) <= 0) {
                    continue;  // the peer's buffers are full: it is not reading
                }
                const ssize_t n = ::send(fd_, bytes.constData() + at,
                                         static_cast<size_t>(bytes.size() - at), MSG_NOSIGNAL);
                if (n <= 0) {
                    return false;
                }
                sent_ += n;
                at += n;
            }
            return true;
        }
        // Reads what the peer sent within `ms` (an empty array when nothing came).
        QByteArray receive(int ms) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, ms) <= 0) {
                return {};
            }
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n == 0) {
                closed_ = true;
            }
            return n > 0 ? QByteArray(buffer, n) : QByteArray();
        }
        // The peer has said it sends no more (receive() saw the end of its stream).
        bool closed() const { return closed_; }
        // Waits without sending, as a server that packs or stalls does; ends early when the test
        // ends.
        void hold(int ms) {
            for (int waited = 0; waited < ms && !ending_; waited += 5) {
                ::usleep(5000);
            }
        }
        bool ending() const { return ending_; }

    private:
        friend class ScriptedServer;
        Peer(int fd, const std::atomic<bool>& ending, std::atomic<qint64>& sent)
            : fd_(fd), ending_(ending), sent_(sent) {}
        int fd_;
        bool closed_ = false;
        const std::atomic<bool>& ending_;
        std::atomic<qint64>& sent_;
    };
    using Script = std::function<void(Peer&)>;

    explicit ScriptedServer(Script script) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, script = std::move(script)] {
            pollfd p{listener_, POLLIN, 0};
            while (!ending_ && ::poll(&p, 1, 20) <= 0) {
            }
            if (ending_) {
                return;
            }
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) {
                return;
            }
            Peer peer(fd, ending_, sent_);
            script(peer);
            ::close(fd);
        });
    }
    ~ScriptedServer() {
        ending_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (listener_ >= 0) {
            ::close(listener_);
        }
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    bool listening() const { return port_ != 0; }
    quint16 port() const { return port_; }
    QString url(const char* scheme) const {
        return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(port_);
    }
    // Bytes the peer's system took from the server so far.
    qint64 sent() const { return sent_; }

private:
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> ending_{false};
    std::atomic<qint64> sent_{0};
    std::thread thread_;
};

}  // namespace nocta::test
