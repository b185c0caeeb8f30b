#pragma once

#include "link/serial_link.h"
#include "protocol/framing.h"
#include "protocol/settings_reply.h"
#include "session/exchange_times.h"
#include "session/pending_command.h"
#include "session/send_cycle.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace nocta {

// The receive buffer: shared by every reply and never cleared, so bytes a short read did not
// deliver keep older values (the frame download relies on exactly that).
using RxBuffer = std::array<std::uint8_t, 6018>;

struct ReadbackResult {
    bool portClosed = false;  // nothing was sent; the caller arranges an open attempt
    bool busy = false;        // nothing was sent: another transaction holds the line
    std::optional<CameraSettings> settings;  // empty: no reply, a short one, or a wrong marker
};

// The line to one camera, below the windows: the link, the buffers, the pending and sent pair,
// and every transaction on the line. The main window, the tests and the command-line tool drive
// the same object.
//
// One transaction at a time holds the line (begin()); a second one, started from a handler that
// the running one's message pump reached, is refused and sends nothing, so no two ever mix their
// bytes. Transactions that pump messages may also see the session closed from inside the pump
// (the main window closing). They check pumpAndGoOn() after every pump and end at once; the link
// is destroyed only when no transaction holds the line, so none ever holds a destroyed link.
class LineSession {
public:
    // A transaction's hold on the line, from begin() until it goes. Holds nothing (false) when
    // another one held the line already: that transaction must not start. Moving hands the hold
    // on; the one moved from holds nothing.
    class Running {
    public:
        explicit Running(LineSession& session)
            : session_(&session), held_(!std::exchange(session.running_, true)) {}
        Running(Running&& other) noexcept
            : session_(other.session_), held_(std::exchange(other.held_, false)) {}
        ~Running() {
            if (held_) {
                session_->release();
            }
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
        Running& operator=(Running&&) = delete;

        explicit operator bool() const { return held_; }
        LineSession& session() const { return *session_; }

    private:
        LineSession* session_;
        bool held_;
    };

    using LinkFactory = std::function<std::unique_ptr<TSerialLink>()>;

    explicit LineSession(LinkFactory createLink);
    ~LineSession();
    LineSession(const LineSession&) = delete;
    LineSession& operator=(const LineSession&) = delete;

    PendingCommand& pending() { return pending_; }
    const PendingCommand& pending() const { return pending_; }
    TSerialLink* link() const { return link_.get(); }
    bool linkOpen() const { return link_ && link_->active(); }
    bool closing() const { return closing_; }
    // The line for one transaction: the first to ask holds it until its Running goes; one asked
    // for meanwhile holds nothing.
    [[nodiscard]] Running begin() { return Running(*this); }
    // Whether a transaction holds the line (one that pumps messages lets other handlers run).
    bool transactionRunning() const { return running_; }
    // Whether `line` is this session's hold (and not an empty one).
    bool holds(const Running& line) const { return line && &line.session() == this; }

    // The writer for the current link and RS-485 setting.
    FrameWriter writer() { return FrameWriter(link_.get(), RS485Mode != 0, TxBuf); }

    // One tick of the send cycle; none while the line is closing or mid-reply.
    std::optional<TickOutcome> tick(Addressing addressing);

    // Names the port and the speed (creating the link on the first attempt) and opens the port
    // unless it is open already. True when the port is open afterwards.
    bool openPort(const QString& portName, std::int32_t speed);
    // Names another port for the next open; an open port is reopened by the link itself.
    void setPort(const QString& portName);

    // How long the line must have been quiet before a request goes out or a block is asked for
    // again: longer than any gap a reply may hold, with room for the pauses of a USB adapter's
    // latency timer or a busy PC, so that the rest of an answer still on its way is not taken
    // for the next one.
    int quietGapMs() const;
    // How long `bytes` take on the line at its present speed (ten bits a byte), rounded up.
    int lineTimeMs(int bytes) const;
    // How long the camera may stop sending in the middle of a reply and still be waited for
    // (a USB adapter's latency on a busy PC, a serial server on a radio link): 1 s unless set.
    int stallAllowanceMs() const { return stallAllowanceMs_; }
    void setStallAllowanceMs(int ms) {
        stallAllowanceMs_ = std::clamp(ms, 0, kMaxStallAllowanceMs);
    }
    static constexpr int kDefaultStallAllowanceMs = kStallAllowanceMs;
    static constexpr int kMaxStallAllowanceMs = 60'000;
    // After a reply that came short: drops its rest as it comes, until all the bytes owed have
    // come, or the line has been quiet for longer than the stall allowance (by the port's own
    // gap) with none of them, or quiet as after a reply once some came; bytes that go on coming
    // for longer than a pause and the rest take end it too. Nothing to wait for when nothing is
    // owed.
    Settled waitForRest();
    // Drops what the line still brings before a request: the rest of a reply that came short
    // (waitForRest), or else whatever comes until the line has been quiet, waiting at most
    // about one frame block's time (then the request goes anyway). A line quiet long enough
    // waits for nothing, nor does one whose last reply came whole with nothing after it.
    void settleBeforeRequest();
    // Receive of `count` bytes that waits out the camera's pauses inside the reply: after a
    // read that came short, the rest is read on while each quiet spell stays within the stall
    // allowance, a few times at most.
    void receiveThroughPauses(std::uint8_t* buffer, int count);

    // The camera's settings: request, then a nine-byte reply. Under a transaction that holds
    // the line, or holding it for the readback alone.
    ReadbackResult readSettings(const Running& line, Addressing addressing);
    ReadbackResult readSettings(Addressing addressing) { return readSettings(begin(), addressing); }

    // Tells the camera the new speed at the old one and follows it. False when the port was
    // closed (only the link's speed was changed) or `line` holds nothing (nothing was done).
    // Waits 100 ms for the camera to switch unless nothing was done.
    bool changeSpeed(const Running& line, std::int32_t previous, std::int32_t next,
                     Addressing addressing);

    // The program is ending: no transaction may touch the line any more. The link goes now, or
    // when the transaction that holds the line lets it go.
    void close();

    // Runs one pump of a transaction's messages; false when the session closed meanwhile.
    bool pumpAndGoOn(const std::function<void()>& pump);
    // The same from inside a read: the camera may be mid-reply, so the send cycle holds its
    // command until the read is over (on a bus it would talk over the camera).
    bool pumpInsideRead(const std::function<void()>& pump);

    std::uint8_t RS485Mode = 0;
    TxBuffer TxBuf{};
    RxBuffer RxBuf{};

private:
    void release();

    LinkFactory createLink_;
    std::unique_ptr<TSerialLink> link_;
    PendingCommand pending_;
    bool running_ = false;
    bool closing_ = false;
    bool receiving_ = false;
    int stallAllowanceMs_ = kDefaultStallAllowanceMs;
};

}  // namespace nocta
