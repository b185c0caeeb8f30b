#pragma once

#include <QHostAddress>
#include <QString>

struct sockaddr;

namespace nocta {

// A listening TCP socket on `address`:`port`, non-blocking and closed on exec, made here so that
// a refusal carries the system's reason and port 0 gives the port the system chose (`bound`).
// -1 with the reason in `error` when it cannot be had.
int listenOn(const QHostAddress& address, quint16 port, quint16& bound, QString& error);

// A peer's address as "1.2.3.4:PORT" or "[::1]:PORT"; empty for another family.
QString peerText(const sockaddr* address);

}  // namespace nocta
