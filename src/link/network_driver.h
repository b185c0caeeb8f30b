#pragma once

#include "link/network_port.h"
#include "link/port_driver.h"
#include "link/telnet_codec.h"
#include "link/timed_read.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

namespace nocta {

// A serial port behind a serial server on the network, used with blocking calls only, like the
// local port. Over RFC 2217 the line's settings, DTR and the purges go to the server as
// COM-PORT-OPTION commands; over raw TCP only the bytes go, and the line runs at whatever speed
// the server was set up for. Bytes leave at once (no Nagle delay), so a pause between two writes
// reaches the server as a pause. A connection that drops is a device gone away.
class NetworkPortDriver final : public PortDriver {
public:
    // Why the last open failed, for callers that sort failures (the command-line tool).
    enum class Failure {
        None,
        BadName,       // not rfc2217://HOST:PORT or tcp://HOST:PORT
        NameNotFound,  // the host name does not resolve
        Refused,       // nothing listens on that port
        Unreachable,   // no route to the host
        TimedOut,      // no connection within the time allowed
        InUse,         // the server has the port busy with another client
        Dropped,       // the server hung up while the port was being opened
        NoAnswer,      // the server took the connection and then said nothing (a stopped server)
        NoRfc2217,     // the server refused COM-PORT-OPTION or broke the Telnet protocol
        SpeedRefused,  // the server set another speed than the one asked for
    };

    // The addresses of a host name, or nothing when no answer came before the deadline.
    using HostLookup =
        std::function<std::optional<QHostInfo>(const QString& host, const QDeadlineTimer&)>;

    // On the system's resolver, or on `lookUp` (a test's, for a name with several addresses).
    explicit NetworkPortDriver(HostLookup lookUp = {});
    ~NetworkPortDriver() override;
    NetworkPortDriver(const NetworkPortDriver&) = delete;
    NetworkPortDriver& operator=(const NetworkPortDriver&) = delete;

    // `device` is the network port's name, "rfc2217://HOST:PORT" or "tcp://HOST:PORT".
    bool open(const QString& device) override;
    bool getState() override;
    bool setState(std::int32_t baudRate, std::uint8_t parity) override;
    void setDtr(bool on) override;
    void setRts(bool on) override;
    bool setTimeouts(const CommTimeouts& timeouts) override;
    void purge() override;
    bool write(const std::uint8_t* data, int count, int& written) override;
    // Nothing to wait for: once the bytes are with the network, the server's own driver sends
    // them on, and no signal from here could be timed against them.
    void drain() override {}
    bool read(std::uint8_t* data, int count, int& got) override;
    Settled settle(const SettleWait& wait, std::vector<std::uint8_t>& dropped) override;
    qint64 msSinceLastByte() const override;
    void setReadIdle(std::function<bool()> idle) override { idle_ = std::move(idle); }
    void close() override;
    bool deviceLost() const override;
    QString openFailure() const override { return failureText_; }
    bool speedFixed() const override;
    // The port's own gap (?gap=MS); else a local port's on the line service's share port, which
    // passes bytes on unpacked; else one that covers a server's usual packing.
    int readGapMs() const override;
    void setOnLost(std::function<void()> lost) override { onLost_ = std::move(lost); }
    QString lostReason() const override;

    Failure failure() const { return failure_; }
    // The line settings as the server last answered them (RFC 2217 codes: data bits; parity 1
    // none, 2 odd, 3 even; stop size 1 one bit, 2 two), each once its answer has come in.
    struct LineAnswers {
        std::optional<std::uint8_t> dataSize;
        std::optional<std::uint8_t> parity;
        std::optional<std::uint8_t> stopSize;
    };
    const LineAnswers& serverLine() const { return serverLine_; }
    // What the server answered to the SIGNATURE request made on connecting; empty when it has
    // not (yet) answered.
    QString serverSignature() const { return QString::fromLatin1(signature_); }
    // Bytes from the server held here and not taken yet, in every buffer of the driver.
    qint64 heldBytes() const;

    // How long connecting (with the name lookup and the Telnet negotiation) may take.
    static constexpr int kConnectMs = 2000;
    // What is kept of the server's bytes while nobody takes them, as a serial port's driver
    // keeps; the rest is dropped, as a UART with a full buffer drops it.
    static constexpr qint64 kReadBufferBytes = 64 * 1024;

private:
    // Where reads and settling take their bytes, noting when the last one came.
    ReadSource source();
    // The addresses of a host name, looked up by the system within the deadline.
    static std::optional<QHostInfo> systemLookUp(const QString& host,
                                                 const QDeadlineTimer& deadline);
    bool connectTo(const NetworkPort& port, const QDeadlineTimer& deadline);
    bool negotiate(const QDeadlineTimer& deadline);
    bool refusedAtOnce();
    // The server hung up while the port was being opened: why, as far as it said.
    bool failHungUp();
    bool fail(Failure failure, const QString& reason);
    bool failFromSocket();
    // Takes in what the server sent, waiting up to `ms` for something when nothing is waiting.
    enum class Pull { More, Quiet, Lost };
    Pull pull(int ms);
    // Pulls until `done` holds or `ms` pass; false when it did not come to hold.
    template <typename Done>
    bool pullUntil(Done done, int ms);
    void handleReplies();
    void send(const QByteArray& bytes);
    bool connected() const;
    void markLost(const QString& reason = {});
    // The socket said, between two calls, that it is no longer connected.
    void socketGone();
    bool rfc2217() const {
        return address_ && address_->protocol == NetworkPort::Protocol::Rfc2217;
    }
    // What the server said in plain text, for a failure: ser2net explains a refusal that way.
    QString serverText() const;

    HostLookup lookUp_;
    std::unique_ptr<QTcpSocket> socket_;
    // Context of the queued loss notices: they outlive no driver, and a notice about an earlier
    // connection (`connection_` moved on since) is dropped.
    QObject notices_;
    std::uint64_t connection_ = 0;
    std::function<void()> onLost_;
    QString lostReason_;
    qint64 received_ = 0;  // bytes the server sent since the connection was made
    std::optional<NetworkPort> address_;
    QString device_;
    TelnetCodec telnet_;
    QByteArray raw_;  // bytes from a raw TCP server not taken yet
    CommTimeouts timeouts_;
    bool lost_ = false;
    bool rtsOffSent_ = false;
    // Purges are confirmed by the server; bytes before the confirmation were on their way
    // before the purge and are dropped. A server that does not confirm is not waited for again.
    bool purgePending_ = false;
    bool purgesConfirmed_ = true;
    std::optional<std::uint32_t> confirmedBaud_;
    QByteArray signature_;
    LineAnswers serverLine_;
    Failure failure_ = Failure::None;
    QString failureText_;
    std::function<bool()> idle_;
    QElapsedTimer lastByte_;  // since the last data byte taken; invalid before any
};

}  // namespace nocta
