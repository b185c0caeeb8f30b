#pragma once

#include "link/network_port.h"
#include "link/port_driver.h"
#include "link/telnet_codec.h"
#include "link/timed_read.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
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
        NoRfc2217,     // the server refused COM-PORT-OPTION or never answered the negotiation
        SpeedRefused,  // the server set another speed than the one asked for
    };

    NetworkPortDriver();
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
    bool settle(int quietMs, int boundMs, std::vector<std::uint8_t>& dropped) override;
    void setReadIdle(std::function<bool()> idle) override { idle_ = std::move(idle); }
    void close() override;
    bool deviceLost() const override;
    QString openFailure() const override { return failureText_; }
    bool speedFixed() const override;

    Failure failure() const { return failure_; }

    // How long connecting (with the name lookup and the Telnet negotiation) may take.
    static constexpr int kConnectMs = 2000;

private:
    // Where reads and settling take their bytes, noting when the last one came.
    ReadSource source();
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
    void markLost();
    bool rfc2217() const {
        return address_ && address_->protocol == NetworkPort::Protocol::Rfc2217;
    }
    // What the server said in plain text, for a failure: ser2net explains a refusal that way.
    QString serverText() const;

    std::unique_ptr<QTcpSocket> socket_;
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
    Failure failure_ = Failure::None;
    QString failureText_;
    std::function<bool()> idle_;
    QElapsedTimer lastByte_;  // since the last data byte taken; invalid before any
};

}  // namespace nocta
