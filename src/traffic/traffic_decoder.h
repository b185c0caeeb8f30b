#pragma once

#include "link/port_driver.h"

#include <QString>

#include <cstdint>
#include <span>

namespace nocta {

// One line of the traffic log without its time: direction ("TX", "RX" or "--" for the port
// itself), the bytes in hex (long runs summarised) and what they mean where the protocol says.
struct TrafficLine {
    QString direction;
    QString hex;
    QString meaning;
};

// Follows the exchanges on the line from the bytes alone, so each write and read can be named:
// commands with their parameter and sum, the request headers, the settings reply, the frame's
// start and blocks with their answers, the loop-back frame and echo. Knows nothing of the windows;
// a byte it cannot place is shown as it is.
class TrafficDecoder {
public:
    TrafficLine opened(const QString& name, bool ok, const QString& failure);
    TrafficLine lineSettings(std::int32_t baudRate, bool ok);
    TrafficLine purged();
    TrafficLine wrote(std::span<const std::uint8_t> bytes, int asked, bool ok);
    TrafficLine read(std::span<const std::uint8_t> bytes, int asked, bool ok);
    // Bytes dropped while waiting for the line to fall quiet, or for the rest of a reply that
    // came short (what it waited for, how long, and how it ended): they belong to no exchange.
    TrafficLine dropped(std::span<const std::uint8_t> bytes, const SettleWait& wait,
                        const Settled& how);
    TrafficLine closed();

    // Whether the next write answers a frame block, and whether the next read is one: the lines
    // the log files under the frame's blocks.
    bool awaitingBlockAnswer() const { return awaitingAnswer_; }
    bool readingFrameBlocks() const { return exchange_ == Exchange::FrameBlocks; }

    // Hex of a run of bytes; past 16 bytes only its length, first eight and last byte.
    static QString hex(std::span<const std::uint8_t> bytes);

private:
    enum class Tx { Free, PrefixAddress, PrefixCheck, Param, Sum };
    enum class Exchange { None, Settings, FrameStart, FrameBlocks, Loopback };

    QString byteMeaning(std::uint8_t b, bool afterPurge);
    QString blockAnswer(std::uint8_t b);
    QString frameBlock(std::span<const std::uint8_t> bytes, int asked, bool ok);
    void reset();

    Tx tx_ = Tx::Free;
    Exchange exchange_ = Exchange::None;
    bool afterPurge_ = false;
    bool addressed_ = false;
    std::uint8_t address_ = 0;
    std::uint8_t code_ = 0;
    std::uint8_t param_ = 0;
    bool request_ = false;  // code_ opens a request (after a purge), not a command
    int blocksAccepted_ = 0;
    bool awaitingAnswer_ = false;
    std::uint8_t loopbackPattern_ = 0;
};

}  // namespace nocta
