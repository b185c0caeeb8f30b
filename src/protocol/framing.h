#pragma once

#include "link/serial_link.h"

#include <array>
#include <cstdint>
#include <memory>

namespace nocta {

// Addressed mode and the current address, read from the window at the moment bytes go out.
struct Addressing {
    bool on = false;
    std::uint8_t address = 0;
};

// (code + param) mod 256, with the address added in addressed mode.
std::uint8_t checksum(std::uint8_t code, std::uint8_t param, Addressing addressing);

// How every byte reaches the line: one byte per write, paced, RTS switched per byte on RS-485.
// Owns the link (absent until the first open attempt), the buffers and the RS-485 flag.
class Framing {
public:
    TSerialLink* link() const { return link_.get(); }
    void setLink(std::unique_ptr<TSerialLink> link) { link_ = std::move(link); }
    void destroyLink() { link_.reset(); }
    bool linkOpen() const { return link_ && link_->active(); }

    // One byte, one write, then a pause of more than 10 ms.
    void SendByte(std::uint8_t b);
    // 0x55, the address, the address + 0x40.
    void SendAddressPrefix(std::uint8_t address);
    // The opening of every request-and-reply exchange: the prefix in addressed mode, the opener
    // after a purge of both port buffers, the parameter, and the checksum with no pause after it,
    // so the caller's read of the reply starts at once.
    void SendRequestHeader(std::uint8_t opener, std::uint8_t param, Addressing addressing);

    // Whether any write since the last clear went nowhere: no link, a closed port, or a write
    // the port refused.
    void clearWriteFailure() { writeFailed_ = false; }
    bool writeFailed() const { return writeFailed_; }

    std::uint8_t RS485Mode = 0;
    std::array<std::uint8_t, 11> TxBuf{};
    // Shared by every reply and never cleared: bytes a short read did not deliver keep older
    // values, and the frame download and the loop-back test rely on exactly that.
    std::array<std::uint8_t, 6018> RxBuf{};

private:
    enum class Purge { No, Yes };
    void write(std::uint8_t b, Purge purge);
    void pauseAfterByte();

    std::unique_ptr<TSerialLink> link_;
    bool writeFailed_ = false;
};

}  // namespace nocta
