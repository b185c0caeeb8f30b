/*
 * Puts requests on the line byte by byte through one write path, which records a failure and goes
 * on, so one writeFailed() check covers the whole exchange.
 */
#include "protocol/framing.h"

#include "protocol/command_codes.h"

namespace nocta {

// The sum is an int so that it can exceed a byte: 192 + 5 at address 100 gives 297, sent as 41.
int frameSum(std::uint8_t code, std::uint8_t param, Addressing addressing) {
    return code + param + (addressing.on ? addressing.address : 0);
}

void FrameWriter::write(std::uint8_t b, Purge purge) {
    txBuf_[0] = b;
    if (!link_) {
        writeFailed_ = true;
        return;
    }
    // A closed link refuses the write itself and says so in its status.
    if (purge == Purge::Yes) {
        link_->PurgeSend(txBuf_.data(), rs485_, 1);
    } else {
        link_->Send(txBuf_.data(), rs485_, 1);
    }
    if (link_->status() == lsWriteFailed) {
        writeFailed_ = true;
    }
}

void FrameWriter::pauseAfterByte() {
    if (link_) {
        link_->Pause(kBytePauseMs);
    }
}

void FrameWriter::SendByte(std::uint8_t b) {
    write(b, Purge::No);
    pauseAfterByte();
}

void FrameWriter::SendAddressPrefix(std::uint8_t address) {
    SendByte(cmd::AddressPrefix);
    SendByte(address);
    // The sum wraps to a byte: address 200 goes out as 8.
    SendByte(static_cast<std::uint8_t>(address + cmd::AddressPrefixOffset));
}

void FrameWriter::SendRequestHeader(std::uint8_t opener, std::uint8_t param,
                                    Addressing addressing) {
    if (addressing.on) {
        SendAddressPrefix(addressing.address);
    }
    write(opener, Purge::Yes);
    pauseAfterByte();
    SendByte(param);
    // Through write and not SendByte, whose pause would delay reading the reply.
    write(checksum(opener, param, addressing), Purge::No);
}

}  // namespace nocta
