#pragma once

#include "link/port_driver.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace nocta {

// Status codes left in FStatus. -7 to -10 are not used.
enum LinkStatus : std::int32_t {
    lsOK = 0,
    lsOpenFailed = -1,
    lsGetStateFailed = -2,
    lsSetStateFailed = -3,
    lsWriteFailed = -4,
    lsReadFailed = -5,
    lsRxEmpty = -6,
    lsShortRead = -11,
};

// A 32-bit millisecond clock that wraps, like timeGetTime.
using MsClock = std::function<std::uint32_t()>;
MsClock systemMsClock();
// Sleeps until shortly before systemMsClock() has moved on by `ms` whole milliseconds from its
// present reading, so that a pause need only spin the last fraction of a millisecond.
using PauseSleep = std::function<void(std::uint32_t ms)>;
PauseSleep systemPauseSleep();

// How long `bytes` take on a line at `baud` (ten bits a byte), in milliseconds rounded up.
constexpr int lineTimeMs(std::int64_t bytes, std::int32_t baud) {
    const std::int64_t b = baud > 0 ? baud : 9600;
    return static_cast<int>((std::max<std::int64_t>(bytes, 0) * 10 * 1000 + b - 1) / b);
}

// The one object that touches the serial port. Every operation leaves its outcome in
// FActive and FStatus; nothing is thrown. When the device vanishes under an open link (an
// adapter unplugged), the write or read that finds out closes the link, keeping its own status,
// so that the usual open attempt can bring it back.
class TSerialLink {
public:
    using ErrorHandler = std::function<void(TSerialLink& sender, const QString& msg)>;
    // The port went away while no call ran; the link is closed already. `why` is the driver's
    // reason, for the operator. The handler must not call back into the link.
    using LostHandler = std::function<void(TSerialLink& sender, const QString& why)>;

    // On the system's millisecond clock; pauses sleep most of their time.
    explicit TSerialLink(std::unique_ptr<PortDriver> driver);
    // On the given clock; pauses spin, for clocks that do not follow real time.
    TSerialLink(std::unique_ptr<PortDriver> driver, MsClock clock);
    ~TSerialLink();
    TSerialLink(const TSerialLink&) = delete;
    TSerialLink& operator=(const TSerialLink&) = delete;

    // The read time-outs the link keeps: 2 ms for each byte asked on top of a read constant,
    // which stands at 100 ms unless a transaction sets another for its read; a port with a wider
    // gap between a reply's bytes than a local one adds the difference to the constant.
    static constexpr int kReadMultiplier = 2;
    static constexpr int kStandingReadConstantMs = 100;
    // The longest a Receive of `count` bytes waits under the read constant `readConstant` on a
    // port whose gap is `gapMs`.
    static constexpr int readTotalMs(int count, int readConstant, int gapMs) {
        return count * kReadMultiplier + readConstant + (gapMs - PortDriver::kLocalReadGapMs);
    }

    void Open();
    void Close();
    void SetPort(const QString& name);
    void SetBaudRate(std::int32_t speed);
    bool SetReadTimeout(int readConstant);
    void Pause(std::uint32_t milliseconds);
    void Send(const std::uint8_t* buffer, bool rs485, int count);
    void PurgeSend(const std::uint8_t* buffer, bool rs485, int count);
    void Receive(std::uint8_t* buffer, int count);
    void DoError(const QString& msg);
    // Drops what the line brings until it has been quiet for `quietMs` (at once when it has
    // been already), or until `boundMs` pass. False only when bytes were still coming then.
    bool Settle(int quietMs, int boundMs);
    // Drops the rest of the last reply, replyOwed() bytes, as they come: until they have come,
    // or the line has been quiet for `quietMs` (the far end stopped for longer than it may
    // pause) or, once some of the rest has come, for `quietOnceBytesMs`, or `boundMs` pass.
    // Either of the first two settles the debt.
    Settled SettleRest(int quietMs, int quietOnceBytesMs, int boundMs);
    // Drops the bytes waiting at the port, without waiting for more; how many there were.
    int DropWaiting();
    // Takes the bytes waiting at the port, without waiting for more (a relay passing them on).
    std::vector<std::uint8_t> TakeWaiting();

    // Whether the port is open; a device found gone meanwhile closes the link first, so the
    // caller that asks sees the port closed and can arrange a new attempt.
    bool active() {
        CloseIfLost();
        return FActive;
    }
    std::int32_t status() const { return FStatus; }
    // Bytes the last Receive delivered.
    int received() const { return FReceived; }
    // Bytes of the last reply still to come: what its Receive lacked when some came and then
    // the line fell quiet (the far end may have paused mid-reply). 0 after a whole reply, after
    // none at all, and once SettleRest has waited for them or the port has been opened again.
    int replyOwed() const { return FOwed; }
    // Whether the far end had been sending the last reply for as long as all of it takes at the
    // line's speed (within the port's own gap): bytes it lacked were lost on the line, not held
    // back, and nothing more comes. False when the driver cannot tell when bytes came.
    bool replyTimeSpent() const;
    // How long `bytes` take on the line at its speed (ten bits a byte), rounded up.
    int lineTimeMs(int bytes) const;
    // Whether the last Receive on this port brought every byte it asked for, with nothing come
    // since that a settle dropped.
    bool lastReadWhole() const { return FLastReadWhole; }
    // The longest quiet spell a reply may hold before a read ends short.
    int readGapMs() const { return driver_->readGapMs(); }
    // Runs while a read waits (about every 50 ms); false ends the read with what it has. Reads
    // that may take seconds keep a window alive this way.
    void setReadIdle(std::function<bool()> idle) { driver_->setReadIdle(std::move(idle)); }
    // Holds a read-idle hook for its lifetime.
    class ReadIdleScope {
    public:
        ReadIdleScope(TSerialLink& link, std::function<bool()> idle) : link_(link) {
            link_.setReadIdle(std::move(idle));
        }
        ~ReadIdleScope() { link_.setReadIdle({}); }
        ReadIdleScope(const ReadIdleScope&) = delete;
        ReadIdleScope& operator=(const ReadIdleScope&) = delete;

    private:
        TSerialLink& link_;
    };
    const QString& port() const { return FPort; }
    std::int32_t baudRate() const { return FBaudRate; }
    // Why the last Open failed at the port: the device and the system's reason, or empty.
    QString openFailure() const { return driver_->openFailure(); }
    // The port's speed is fixed at the far end (a raw TCP serial server): SetBaudRate records
    // the speed, but the line does not follow it.
    bool speedFixed() const { return driver_->speedFixed(); }
    void setOnError(ErrorHandler handler) { FOnError = std::move(handler); }
    void setOnLost(LostHandler handler) { FOnLost = std::move(handler); }

private:
    void Fail(std::int32_t status, const QString& msg);
    void Reopen();
    // Send, with both port buffers purged first when asked.
    void Transmit(const std::uint8_t* buffer, bool rs485, int count, bool purge);
    void RaiseRts();
    void WriteAndDrain(const std::uint8_t* buffer, bool rs485, int count);
    void CloseIfLost();
    // Settle and DropWaiting on the driver; `dropped` gets what came.
    Settled SettleDriver(const SettleWait& wait, std::vector<std::uint8_t>& dropped);
    // Bytes came after the last read: it no longer tells that the line is over its reply.
    void forgetWholeReadIf(bool bytesCame) { FLastReadWhole = FLastReadWhole && !bytesCame; }
    // The driver says, from the event loop, that the device may have gone while idle.
    void NoticeLoss();

    std::unique_ptr<PortDriver> driver_;
    MsClock clock_;
    PauseSleep sleep_;
    bool FActive = false;
    QString FPort = QStringLiteral("COM1");
    std::uint8_t FParity = 0;
    std::int32_t FBaudRate = 2400;
    std::int32_t FStatus = lsOK;
    int FReceived = 0;
    bool FLastReadWhole = false;
    // The last reply: how many bytes it asked for, how many are still owed, and for how long the
    // far end was seen sending it (from the end of the write or read before it to its last
    // byte; -1 when the driver cannot tell).
    int FAsked = 0;
    int FOwed = 0;
    qint64 FSendingMs = -1;
    // The clock's reading at the end of the last write or read: a reply cannot begin before.
    std::uint32_t FMark = 0;
    ErrorHandler FOnError;
    LostHandler FOnLost;
    int waiting_ = 0;  // reads and settles under way, whose idle hooks may run the event loop
};

}  // namespace nocta
