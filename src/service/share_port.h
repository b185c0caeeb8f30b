#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace nocta {

class ShareEndpoint;

// What the share port's client did, in the order it did it, with the moment its bytes arrived:
// the line's thread replays data with the client's own gaps even when it had to hold them back.
struct ShareEvent {
    enum class Kind { Connected, Data, ComPort, Disconnected };
    using Clock = std::chrono::steady_clock;
    Kind kind = Kind::Data;
    std::uint64_t connection = 0;
    Clock::time_point at{};
    QByteArray bytes;          // Data: the client's data bytes; ComPort: the command's value
    std::uint8_t command = 0;  // ComPort: the RFC 2217 command code (1 speed ... 12 purge)
    QString peer;              // Connected: "address:port" of the client
    QString why;               // Disconnected: why the port let it go, when it did
};

// One line's RFC 2217 server, on a thread of its own so that the client's bytes are taken in
// (and timed) while the line's thread is busy with a poll. One client at a time: another is
// told "Port already in use" and hung up on, as ser2net does. The line's thread takes the
// events and sends the line's bytes and the command answers back.
//
// Bounded both ways, as a serial server is: the client's socket is read only as fast as the
// line takes its bytes (a few KiB wait here at most, the rest stays in the client's socket), and
// a client that does not read what the line sends it is cut off past kMaxToClient. What a client
// sent and the line has not taken yet is dropped the moment it leaves.
class SharePort {
public:
    static constexpr qsizetype kMaxFromClient = 4096;
    static constexpr qsizetype kMaxToClient = 256 * 1024;

    SharePort(QString line, QHostAddress address, quint16 port);
    ~SharePort();
    SharePort(const SharePort&) = delete;
    SharePort& operator=(const SharePort&) = delete;

    // Listens; false with the reason when the address cannot be had.
    bool start(QString& why);

    // For the line's thread. The next event, waiting up to `wait` for one.
    std::optional<ShareEvent> next(std::chrono::microseconds wait);
    bool eventsWaiting() const;
    // Whether this connection has gone (its bytes still to replay are not wanted any more).
    bool gone(std::uint64_t connection) const { return connection <= gone_.load(); }
    // The line's bytes for the client (escaped here); a connection gone by now gets nothing.
    void sendData(std::uint64_t connection, QByteArray bytes);
    // The answer to a COM-PORT-OPTION command: its code + 100 and the value in force.
    void answer(std::uint64_t connection, std::uint8_t command, QByteArray value);
    // Hangs up on the client (the line went away).
    void hangUp(std::uint64_t connection);
    // Lets the client go at once, unread, for `why`; its bytes still waiting are dropped.
    void cutOff(std::uint64_t connection, const QString& why);
    // While the line is closed a client is turned away with the reason.
    void setLineOpen(bool open);

    // For the endpoint's thread.
    void post(ShareEvent event);
    // How many more of the client's bytes may be taken in now.
    qsizetype room() const;

private:
    QString line_;
    QHostAddress address_;
    quint16 port_;
    std::unique_ptr<QThread> thread_;
    ShareEndpoint* endpoint_ = nullptr;  // lives on thread_, deleted there

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<ShareEvent> events_;
    qsizetype held_ = 0;                  // the client's bytes in events_
    bool throttled_ = false;              // the endpoint stopped reading for want of room
    std::atomic<std::uint64_t> gone_{0};  // the last connection that has gone
};

}  // namespace nocta
