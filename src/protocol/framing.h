#pragma once

#include "link/serial_link.h"

#include <array>
#include <cstdint>

namespace nocta {

// Every protocol byte but a request's last is followed by a pause of more than this.
inline constexpr std::uint32_t kBytePauseMs = 10;
// The pauses of a request's header: the address prefix's three bytes in addressed mode, then
// the opener and the parameter (the checksum goes without one).
constexpr int requestHeaderPauses(bool addressed) {
    return (addressed ? 3 : 0) + 2;
}

// Addressed mode and the current address, read from the window at the moment bytes go out.
struct Addressing {
    bool on = false;
    std::uint8_t address = 0;
};

// code + param, plus the address in addressed mode, before reduction: the status label shows
// the sum whole, the line carries its low byte.
int frameSum(std::uint8_t code, std::uint8_t param, Addressing addressing);
inline std::uint8_t checksum(std::uint8_t code, std::uint8_t param, Addressing addressing) {
    return static_cast<std::uint8_t>(frameSum(code, param, addressing) & 0xFF);
}

using TxBuffer = std::array<std::uint8_t, 11>;

// Puts protocol bytes on the line: one byte per write through the first element of the
// transmit buffer, a pause of more than 10 ms after each, RTS switched per byte on RS-485.
// Borrows the link (which may be absent) and the buffer for the length of one exchange.
class FrameWriter {
public:
    FrameWriter(TSerialLink* link, bool rs485, TxBuffer& txBuf)
        : link_(link), rs485_(rs485), txBuf_(txBuf) {}

    // One byte, one write, then a pause of more than 10 ms.
    void SendByte(std::uint8_t b);
    // 0x55, the address, the address + 0x40.
    void SendAddressPrefix(std::uint8_t address);
    // The opening of every request-and-reply exchange: the prefix in addressed mode, the opener
    // after a purge of both port buffers, the parameter, and the checksum with no pause after it,
    // so the caller's read of the reply starts at once.
    void SendRequestHeader(std::uint8_t opener, std::uint8_t param, Addressing addressing);

    // Whether any write went nowhere: no link, a closed port, or a write the port refused.
    bool writeFailed() const { return writeFailed_; }

private:
    enum class Purge { No, Yes };
    void write(std::uint8_t b, Purge purge);
    void pauseAfterByte();

    TSerialLink* link_;
    bool rs485_;
    TxBuffer& txBuf_;
    bool writeFailed_ = false;
};

}  // namespace nocta
