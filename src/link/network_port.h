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
    QString host;  // a name, an IPv4 address, or an IPv6 address without brackets
    std::uint16_t port = 0;
    // The longest quiet spell inside one reply: a server gathers bytes from the line into
    // packets ("packing"), so a reply may stop for that long mid-way.
    int gapMs = kDefaultGapMs;
    // Set by "?gap=MS": then that gap holds whatever the server says it is.
    bool gapGiven = false;

    // Covers ser2net's defaults and a hardware server's usual packing time.
    static constexpr int kDefaultGapMs = 200;
    // A local port's gap is the narrowest that makes sense; past a few seconds every short read
    // would hold the panel that long.
    static constexpr int kMinGapMs = 20;
    static constexpr int kMaxGapMs = 2000;
};

// Whether a device names a network port ("scheme://..."), well formed or not: such a name is
// never a device file, so a malformed one is reported as a bad network name.
bool isNetworkPortName(const QString& device);

// "rfc2217://HOST:PORT" or "tcp://HOST:PORT" (the scheme in any case, an IPv6 host in brackets,
// a trailing slash allowed), optionally followed by "?gap=MS". Empty with the reason in `why`
// when the name is not one of them.
std::optional<NetworkPort> parseNetworkPort(const QString& device, QString* why = nullptr);

}  // namespace nocta
