/*
 * Gives a listening TCP descriptor for an address and port, and writes a peer's address as text.
 * listenOn makes the socket, sets its options, binds and listens, then asks the kernel which port
 * it got. On success the caller owns the descriptor; when socket, bind or listen fails, nothing
 * stays open.
 */
#include "service/listen_socket.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nocta {

QString peerText(const sockaddr* address) {
    if (address == nullptr) {
        return {};
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        return QStringLiteral("%1:%2").arg(QLatin1String(text)).arg(ntohs(in->sin_port));
    }
    if (address->sa_family == AF_INET6) {
        const auto* in = reinterpret_cast<const sockaddr_in6*>(address);
        ::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
        return QStringLiteral("[%1]:%2").arg(QLatin1String(text)).arg(ntohs(in->sin6_port));
    }
    return {};
}

int listenOn(const QHostAddress& address, quint16 port, quint16& bound, QString& error) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (v6) {
        auto* in = reinterpret_cast<sockaddr_in6*>(&storage);
        in->sin6_family = AF_INET6;
        in->sin6_port = htons(port);
        const Q_IPV6ADDR a = address.toIPv6Address();
        std::memcpy(&in->sin6_addr, &a, sizeof a);
        // Qt keeps the scope as text: "2" becomes interface index 2, an absent scope 0.
        in->sin6_scope_id = address.scopeId().toUInt();
        length = sizeof(sockaddr_in6);
    } else {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        // Qt gives the IPv4 address in host byte order, the socket address wants network order.
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Without this, a wildcard IPv6 socket could claim the IPv4 side of the port as well, and a
    // separate IPv4 listener on it would clash.
    if (v6) {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        // The reason is taken before close, which may overwrite errno.
        error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return -1;
    }
    // Asked port 0, bind picks a free port that only getsockname can tell; asked a fixed port, the
    // same one comes back.
    sockaddr_storage got{};
    socklen_t gotLength = sizeof got;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&got), &gotLength);
    bound = ntohs(got.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&got)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&got)->sin_port);
    return fd;
}

}  // namespace nocta
