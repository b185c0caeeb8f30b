#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace nocta {

// A serial port reached over the network: a serial server that speaks RFC 2217 (the line's
// settings set from here) or passes raw bytes over TCP (its settings fixed on the server).
struct NetworkPort {
    enum class Protocol { Rfc2217, RawTcp };
    Protocol protocol = Protocol::Rfc2217;
    QString host;
    std::uint16_t port = 0;
};

// Whether a device names a network port ("scheme://..."), well formed or not: such a name is
// never a device file, so a malformed one is reported as a bad network name.
bool isNetworkPortName(const QString& device);

// "rfc2217://HOST:PORT" or "tcp://HOST:PORT" (the scheme in any case, an IPv6 host in brackets,
// a trailing slash allowed). Empty with the reason in `why` when the name is not one of them.
std::optional<NetworkPort> parseNetworkPort(const QString& device, QString* why = nullptr);

}  // namespace nocta
