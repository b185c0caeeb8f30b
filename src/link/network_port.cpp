#include "link/network_port.h"

#include <QUrl>

namespace nocta {

bool isNetworkPortName(const QString& device) {
    return device.contains(QStringLiteral("://"));
}

std::optional<NetworkPort> parseNetworkPort(const QString& device, QString* why) {
    const auto fail = [why](const QString& reason) -> std::optional<NetworkPort> {
        if (why) {
            *why = reason;
        }
        return std::nullopt;
    };
    const QUrl url(device.trimmed(), QUrl::StrictMode);
    NetworkPort out;
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("rfc2217")) {
        out.protocol = NetworkPort::Protocol::Rfc2217;
    } else if (scheme == QStringLiteral("tcp")) {
        out.protocol = NetworkPort::Protocol::RawTcp;
    } else {
        return fail(
            QStringLiteral("not a network port: write rfc2217://HOST:PORT or "
                           "tcp://HOST:PORT"));
    }
    if (!url.isValid() || url.host().isEmpty()) {
        return fail(QStringLiteral("no host in the name"));
    }
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment() ||
        (!url.path().isEmpty() && url.path() != QStringLiteral("/"))) {
        return fail(QStringLiteral("only a host and a port may follow %1://").arg(scheme));
    }
    const int port = url.port();
    if (port <= 0) {
        return fail(QStringLiteral("no port number after the host"));
    }
    out.host = url.host();
    out.port = static_cast<std::uint16_t>(port);
    return out;
}

}  // namespace nocta
