#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <vector>

namespace nocta {

// Read and write time-outs in milliseconds, with the meaning of the Win32 COMMTIMEOUTS fields:
// a read of Count bytes ends when all have arrived, when more than ReadIntervalTimeout ms pass
// after a byte, or after ReadTotalTimeoutMultiplier * Count + ReadTotalTimeoutConstant ms.
struct CommTimeouts {
    int ReadIntervalTimeout = 0;
    int ReadTotalTimeoutMultiplier = 0;
    int ReadTotalTimeoutConstant = 0;
    int WriteTotalTimeoutMultiplier = 0;
    int WriteTotalTimeoutConstant = 0;
};

// What waiting on the line before the next exchange waits for: until no byte has come for
// `quietMs`, counted from the last byte this port received (a line quiet that long already
// waits for nothing), or until `owedBytes` (when above 0) more have come: the rest of a reply the
// far end is still sending, which ends it. Once a byte of that rest has come, the far end is
// sending again and `quietOnceBytesMs` (when above 0) of quiet end the wait instead. Never
// longer than `boundMs` in all.
struct SettleWait {
    int quietMs = 0;
    int boundMs = 0;
    int owedBytes = 0;
    int quietOnceBytesMs = 0;
};

// How waiting on the line ended.
struct Settled {
    enum class End {
        Quiet,  // no byte for the quiet time (or the port failed: nothing more can come)
        Owed,   // the bytes owed came
        Bound,  // bytes were still coming when the bound ran out
    };
    End end = End::Quiet;
    qint64 waitedMs = 0;
    qint64 bytes = 0;  // every byte that came meanwhile, including those not kept for the log
    bool quiet() const { return end != End::Bound; }
};

// The operations of a serial port that the link needs, one call each. The link decides the
// order and the status codes; a driver only does what it is asked and says whether it worked.
class PortDriver {
public:
    virtual ~PortDriver() = default;

    // Opens the named port for reading and writing, exclusively.
    virtual bool open(const QString& name) = 0;
    // Reads the current line settings.
    virtual bool getState() = 0;
    // 8 data bits, the given parity, one stop bit, raw bytes, no flow control, DTR and RTS
    // left to the program.
    virtual bool setState(std::int32_t baudRate, std::uint8_t parity) = 0;
    // Modem lines; their results are not used.
    virtual void setDtr(bool on) = 0;
    virtual void setRts(bool on) = 0;
    virtual bool setTimeouts(const CommTimeouts& timeouts) = 0;
    // Discards pending output and input.
    virtual void purge() = 0;
    // One write call; `written` tells how many bytes went out.
    virtual bool write(const std::uint8_t* data, int count, int& written) = 0;
    // Returns once every written byte has left the driver.
    virtual void drain() = 0;
    // One read bounded by the time-outs; `got` tells how many bytes arrived.
    virtual bool read(std::uint8_t* data, int count, int& got) = 0;
    virtual void close() = 0;
    // True once the device has gone away under an open port (an adapter unplugged, the far end
    // of a pseudo-terminal closed). Cleared by the next successful open.
    virtual bool deviceLost() const { return false; }
    // Runs from the event loop, never inside a call of this driver, when the device may have gone
    // away while no call ran (the far end hung up on an idle port); deviceLost() says whether it
    // did. The hook must not call back into the driver.
    virtual void setOnLost(std::function<void()> lost) { (void)lost; }
    // Why the device went away, for the operator; empty when the driver cannot tell.
    virtual QString lostReason() const { return {}; }
    // Why the last open failed, for the operator: the device and the system's reason. Empty when
    // the driver cannot tell.
    virtual QString openFailure() const { return {}; }
    // True when the line's speed is set at the far end and setState cannot change it (a raw
    // TCP serial server): the bytes still go, at whatever speed the line runs.
    virtual bool speedFixed() const { return false; }
    // The longest quiet spell that may fall inside one reply before a read ends short: a local
    // port's 20 ms; a network port allows for a serial server that packs bytes.
    virtual int readGapMs() const { return kLocalReadGapMs; }

    // Takes in and drops whatever arrives as `wait` says; `dropped` gets what came (a flood
    // only up to a cap).
    virtual Settled settle(const SettleWait& wait, std::vector<std::uint8_t>& dropped) {
        (void)wait;
        (void)dropped;
        return {};
    }
    // How long ago the last byte came from the port, or -1 when the driver cannot tell (or
    // none came since the port opened).
    virtual qint64 msSinceLastByte() const { return -1; }
    // Runs while a read waits, at least every kReadIdleMs; when it says false the read ends at
    // once with what it has. An empty hook leaves reads undisturbed.
    virtual void setReadIdle(std::function<bool()> idle) { (void)idle; }

    static constexpr int kLocalReadGapMs = 20;
    static constexpr int kReadIdleMs = 50;
};

}  // namespace nocta
