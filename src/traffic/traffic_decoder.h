#pragma once

#include "link/port_driver.h"
#include "protocol/wire_parser.h"

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace nocta {

// One line of the traffic log without its time: direction ("TX", "RX" or "--" for the port
// itself), the bytes in hex (long runs summarised) and what they mean where the protocol says.
struct TrafficLine {
    QString direction;
    QString hex;
    QString meaning;
};

// Names each write and read at the port from what the wire parser makes of the bytes:
// commands with their parameter and sum, the request headers, the settings reply, the frame's
// start and blocks with their answers, the loop-back frame and echo, a line's echo of the PC's
// own bytes. Knows nothing of the windows; a byte that belongs to nothing is shown as it is.
// `atMs` is when the call returned, in milliseconds of any fixed start.
class TrafficDecoder {
public:
    TrafficLine opened(const QString& name, bool ok, const QString& failure);
    TrafficLine lineSettings(std::int32_t baudRate, bool ok);
    TrafficLine purged(std::int64_t atMs = 0);
    TrafficLine wrote(std::span<const std::uint8_t> bytes, int asked, bool ok,
                      std::int64_t atMs = 0);
    TrafficLine read(std::span<const std::uint8_t> bytes, int asked, bool ok,
                     std::int64_t atMs = 0);
    // Bytes dropped while waiting for the line to fall quiet, or for the rest of a reply that
    // came short (what it waited for, how long, and how it ended): they belong to no exchange.
    TrafficLine dropped(std::span<const std::uint8_t> bytes, const SettleWait& wait,
                        const Settled& how, std::int64_t atMs = 0);
    // The same for a wait that only looked for quiet, as the log's readers name it.
    TrafficLine dropped(std::span<const std::uint8_t> bytes, bool quiet, std::int64_t atMs = 0) {
        Settled how;
        how.end = quiet ? Settled::End::Quiet : Settled::End::Bound;
        return dropped(bytes, SettleWait{}, how, atMs);
    }
    TrafficLine closed();

    // Whether the next write answers a frame block, and whether the next read is one: the lines
    // the log files under the frame's blocks.
    bool awaitingBlockAnswer() const { return parser_.blockAnswerDue(); }
    bool readingFrameBlocks() const { return parser_.frameBlocks(); }
    // The parser's events of the last call.
    std::span<const WireEvent> events() const { return events_; }

    // Hex of a run of bytes; past 16 bytes only its length, first eight and last byte.
    static QString hex(std::span<const std::uint8_t> bytes);
    // Every byte in the hex column, however long the run: a log that can be replayed.
    void setEveryByte(bool on) { everyByte_ = on; }

private:
    QString hexOf(std::span<const std::uint8_t> bytes) const;
    void keep(std::span<const WireEvent> events, bool append = false);

    WireParser parser_;
    std::vector<WireEvent> events_;
    bool everyByte_ = false;
};

}  // namespace nocta
