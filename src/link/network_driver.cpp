#include "link/network_driver.h"

#include "link/link_logging.h"
#include "link/network_text.h"

#include <QTcpSocket>

#include <algorithm>
#include <memory>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace nocta {

namespace {

// How long an answer that is worth having is waited for: the speed's, a purge's.
constexpr int kAnswerMs = 500;
// How long a raw TCP server is given to hang up at once (ser2net does when its port is busy).
constexpr int kRefusalMs = 100;
// How long closing waits for the server to let go of its port, so that opening again at once
// (as a change of speed does) does not find it still busy.
constexpr int kCloseMs = 1000;

// A server that leaves Nagle's algorithm on (ser2net does unless told "nodelay") holds each
// small segment back until the one before it is acknowledged; with the acknowledgement delayed
// here too, a block would stall for tens of milliseconds mid-way and a read end early on its
// interval. So every segment is acknowledged at once (Linux resets the choice, hence each time).
void ackPromptly([[maybe_unused]] QTcpSocket& socket) {
#ifdef Q_OS_LINUX
    int one = 1;
    ::setsockopt(static_cast<int>(socket.socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &one,
                 sizeof one);
#endif
}

}  // namespace

NetworkPortDriver::NetworkPortDriver(HostLookup lookUp)
    : lookUp_(lookUp ? std::move(lookUp) : HostLookup(&NetworkPortDriver::systemLookUp)) {}

NetworkPortDriver::~NetworkPortDriver() {
    close();
}

bool NetworkPortDriver::fail(Failure failure, const QString& reason) {
    failure_ = failure;
    failureText_ = QStringLiteral("%1: %2").arg(device_, reason);
    qCDebug(lcLink).noquote() << failureText_;
    if (socket_) {
        socket_->abort();
        socket_.reset();
    }
    return false;
}

bool NetworkPortDriver::open(const QString& device) {
    close();
    device_ = device;
    failure_ = Failure::None;
    failureText_.clear();
    lost_ = false;
    lostReason_.clear();
    received_ = 0;
    ++connection_;
    rtsOffSent_ = false;
    purgePending_ = false;
    purgesConfirmed_ = true;
    raw_.clear();
    signature_.clear();
    telnet_ = TelnetCodec();
    lastByte_.invalidate();
    QString why;
    address_ = parseNetworkPort(device, &why);
    if (!address_) {
        return fail(Failure::BadName, why);
    }
    const QDeadlineTimer deadline(kConnectMs);
    if (!connectTo(*address_, deadline)) {
        return false;
    }
    return rfc2217() ? negotiate(deadline) : !refusedAtOnce();
}

QString NetworkPortDriver::serverText() const {
    QByteArray bytes = rfc2217() ? telnet_.peekData() : raw_;
    // A raw client sees the Telnet negotiation of a Telnet server as bytes: only text is text.
    for (char& b : bytes) {
        if (b < 0x20 || b > 0x7E) {
            b = ' ';
        }
    }
    return QString::fromLatin1(bytes).simplified();
}

bool NetworkPortDriver::negotiate(const QDeadlineTimer& deadline) {
    send(telnet_.opening());
    const bool answered = pullUntil(
        [this] { return !connected() || telnet_.comPort() != TelnetCodec::ComPort::Asked; },
        static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)));
    if (!connected()) {
        return failHungUp();
    }
    if (!answered && received_ == 0) {
        return fail(Failure::NoAnswer,
                    portText(QT_TRANSLATE_NOOP("nocta::NetworkPort",
                                               "сервер не отвечает: на согласование Telnet за %1 с "
                                               "ничего не пришло (сервер остановлен или завис)"))
                        .arg(kConnectMs / 1000));
    }
    if (!answered) {
        return fail(
            Failure::NoRfc2217,
            portText(QT_TRANSLATE_NOOP(
                         "nocta::NetworkPort",
                         "сервер не знает RFC 2217: нет ответа на согласование Telnet за %1 с"))
                .arg(kConnectMs / 1000));
    }
    if (telnet_.comPort() == TelnetCodec::ComPort::Refused) {
        return fail(Failure::NoRfc2217,
                    portText(QT_TRANSLATE_NOOP(
                        "nocta::NetworkPort",
                        "сервер не знает RFC 2217: он отказался от опции COM-порта")));
    }
    // Not waited for here: a server answers in order, so the answer is in before the speed's,
    // which opening waits for anyway; a server that never answers costs nothing.
    send(TelnetCodec::comPortCommand(comport::kSignature, QByteArrayView()));
    return true;
}

int NetworkPortDriver::readGapMs() const {
    if (!address_) {
        return NetworkPort::kDefaultGapMs;
    }
    if (!address_->gapGiven && signature_.startsWith(kSharePortSignature)) {
        return kLocalReadGapMs;
    }
    return address_->gapMs;
}

bool NetworkPortDriver::refusedAtOnce() {
    // A raw server that cannot serve the connection says so and hangs up at once; one that
    // takes it says nothing, as the camera speaks only when asked.
    pullUntil([this] { return !connected(); }, kRefusalMs);
    return !connected() && !failHungUp();
}

bool NetworkPortDriver::failHungUp() {
    if (telnet_.broken()) {
        return fail(
            Failure::NoRfc2217,
            portText(QT_TRANSLATE_NOOP(
                         "nocta::NetworkPort",
                         "сервер не знает RFC 2217: подсогласование Telnet длиннее %1 байт"))
                .arg(TelnetCodec::kMaxSubnegotiation));
    }
    // ser2net takes the connection, says why it cannot serve it and hangs up.
    const QString said = serverText();
    if (said.contains(QStringLiteral("in use"), Qt::CaseInsensitive)) {
        return fail(Failure::InUse,
                    portText(QT_TRANSLATE_NOOP("nocta::NetworkPort",
                                               "занят другим клиентом (сервер сказал «%1»)"))
                        .arg(said));
    }
    return fail(
        Failure::Dropped,
        said.isEmpty()
            ? portText(QT_TRANSLATE_NOOP("nocta::NetworkPort", "сервер разорвал соединение"))
            : portText(QT_TRANSLATE_NOOP("nocta::NetworkPort",
                                         "сервер разорвал соединение со словами «%1»"))
                  .arg(said));
}

bool NetworkPortDriver::getState() {
    // A server may turn the client away just after agreeing to the negotiation (ser2net with a
    // busy port): its words, not a bare failure, are the reason.
    return connected() || failHungUp();
}

bool NetworkPortDriver::setState(std::int32_t baudRate, std::uint8_t parity) {
    if (!connected() || baudRate <= 0 || parity > 4) {
        return false;
    }
    if (!rfc2217()) {
        return true;  // the server's own setting stands
    }
    confirmedBaud_.reset();
    serverLine_ = {};
    handleReplies();
    const auto baud = static_cast<std::uint32_t>(baudRate);
    // RFC 2217 counts parity from 1 (none) where the Win32 settings count from 0.
    send(TelnetCodec::comPortCommand(comport::kSetBaudRate, TelnetCodec::baudRateValue(baud)) +
         TelnetCodec::comPortCommand(comport::kSetDataSize, std::uint8_t{8}) +
         TelnetCodec::comPortCommand(comport::kSetParity, static_cast<std::uint8_t>(parity + 1)) +
         TelnetCodec::comPortCommand(comport::kSetStopSize, std::uint8_t{1}) +
         TelnetCodec::comPortCommand(comport::kSetControl, comport::kNoFlowControlOut) +
         TelnetCodec::comPortCommand(comport::kSetControl, comport::kNoFlowControlIn));
    // The speed's answer says what the server made of it; bytes sent before it may still go
    // out at the old speed, so it is worth a short wait. A server that turns the client away
    // may do so only now, after agreeing to the negotiation.
    pullUntil([this] { return !connected() || confirmedBaud_.has_value(); }, kAnswerMs);
    if (!connected()) {
        return failHungUp();
    }
    if (!confirmedBaud_) {
        qCDebug(lcLink).noquote() << QStringLiteral(
                                         "%1: no answer to the speed %2 within %3 ms; going on")
                                         .arg(device_)
                                         .arg(baud)
                                         .arg(kAnswerMs);
        return true;
    }
    if (*confirmedBaud_ != baud) {
        failure_ = Failure::SpeedRefused;
        failureText_ = portText(QT_TRANSLATE_NOOP("nocta::NetworkPort",
                                                  "%1: сервер держит линию на %2 бод, а не на %3"))
                           .arg(device_)
                           .arg(*confirmedBaud_)
                           .arg(baud);
        qCDebug(lcLink).noquote() << failureText_;
        return false;
    }
    return true;
}

void NetworkPortDriver::setDtr(bool on) {
    // Not waited for: a pseudo-terminal behind the server has no modem lines and the server
    // never answers, and a real adapter's answer may come late. The result is not used anyway.
    if (connected() && rfc2217()) {
        send(TelnetCodec::comPortCommand(comport::kSetControl,
                                         on ? comport::kDtrOn : comport::kDtrOff));
    }
}

void NetworkPortDriver::setRts(bool on) {
    // RTS goes down once, as on a local port. Raising it around each RS-485 byte is left out:
    // over the network a change of RTS cannot be timed against the byte it is meant for, so
    // the bus direction belongs to the server (ser2net's rs485 setting) or to its adapter.
    if (on || rtsOffSent_ || !connected() || !rfc2217()) {
        return;
    }
    rtsOffSent_ = true;
    send(TelnetCodec::comPortCommand(comport::kSetControl, comport::kRtsOff));
}

bool NetworkPortDriver::setTimeouts(const CommTimeouts& timeouts) {
    if (!connected()) {
        return false;
    }
    timeouts_ = timeouts;
    return true;
}

void NetworkPortDriver::purge() {
    if (!connected()) {
        return;
    }
    // What came in before now is old, here and at the server; what the server is still to send
    // to the line is not touched, as on a local port: it was written on purpose.
    pull(0);
    raw_.clear();
    telnet_.dropData();
    if (!rfc2217()) {
        return;
    }
    send(TelnetCodec::comPortCommand(comport::kPurgeData, comport::kPurgeFromLine));
    if (!purgesConfirmed_) {
        return;
    }
    purgePending_ = true;
    if (!pullUntil([this] { return !purgePending_ || !connected(); }, kAnswerMs) && connected()) {
        purgePending_ = false;
        purgesConfirmed_ = false;
        qCDebug(lcLink).noquote()
            << QStringLiteral("%1: the server does not confirm purges").arg(device_);
    }
}

bool NetworkPortDriver::write(const std::uint8_t* data, int count, int& written) {
    written = 0;
    if (!connected() || count < 0) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    const QByteArray bytes = rfc2217() ? TelnetCodec::escape(data, count)
                                       : QByteArray(reinterpret_cast<const char*>(data), count);
    if (socket_->write(bytes) != bytes.size()) {
        markLost();
        return false;
    }
    QDeadlineTimer deadline(qint64{timeouts_.WriteTotalTimeoutMultiplier} * count +
                            timeouts_.WriteTotalTimeoutConstant);
    while (socket_->bytesToWrite() > 0) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0 || !socket_->waitForBytesWritten(static_cast<int>(left))) {
            break;
        }
    }
    if (socket_->bytesToWrite() > 0) {
        // A server that takes nothing for this long is as good as gone; the bytes cannot be
        // taken back from the connection, so it is not used again.
        markLost(portText(
            QT_TRANSLATE_NOOP("nocta::NetworkPort", "сервер не принял байтов за время записи")));
        return false;
    }
    written = count;
    return true;
}

ReadSource NetworkPortDriver::source() {
    ReadSource source;
    source.take = [this](std::uint8_t* out, int max) {
        int n = 0;
        if (rfc2217()) {
            n = telnet_.take(out, max);
        } else {
            n = std::min(max, static_cast<int>(raw_.size()));
            std::copy_n(raw_.constData(), n, reinterpret_cast<char*>(out));
            raw_.remove(0, n);
        }
        if (n > 0) {
            lastByte_.start();
        }
        return n;
    };
    source.wait = [this](int ms) {
        switch (pull(ms)) {
            case Pull::More:
                return ReadWait::More;
            case Pull::Quiet:
                return ReadWait::Quiet;
            case Pull::Lost:
                break;
        }
        return ReadWait::Failed;
    };
    source.idle = idle_;
    return source;
}

bool NetworkPortDriver::read(std::uint8_t* data, int count, int& got) {
    got = 0;
    if (!connected() || count < 0) {
        return false;
    }
    return timedRead(timeouts_, data, count, got, source());
}

Settled NetworkPortDriver::settle(const SettleWait& wait, std::vector<std::uint8_t>& dropped) {
    if (!connected()) {
        return {};
    }
    // The quiet counts from the last byte this port took: one that came a moment ago (a
    // straggler after a whole reply) must be outlasted too.
    const qint64 quiet = lastByte_.isValid() ? lastByte_.elapsed() : qint64{wait.quietMs};
    return settleLine(wait, quiet, dropped, source());
}

qint64 NetworkPortDriver::msSinceLastByte() const {
    return lastByte_.isValid() ? lastByte_.elapsed() : -1;
}

NetworkPortDriver::Pull NetworkPortDriver::pull(int ms) {
    if (!socket_) {
        return Pull::Lost;
    }
    if (socket_->bytesAvailable() == 0 && !socket_->waitForReadyRead(ms)) {
        // Bytes that came with the hang-up are still to be had.
        if (socket_->bytesAvailable() == 0) {
            if (socket_->state() == QAbstractSocket::ConnectedState) {
                return Pull::Quiet;
            }
            markLost();
            return Pull::Lost;
        }
    }
    const QByteArray bytes = socket_->readAll();
    received_ += bytes.size();
    ackPromptly(*socket_);
    if (rfc2217()) {
        telnet_.decode(bytes);
        if (telnet_.broken()) {
            markLost(portText(QT_TRANSLATE_NOOP("nocta::NetworkPort",
                                                "сервер нарушил протокол Telnet (подсогласование "
                                                "длиннее %1 байт): это не сервер RFC 2217"))
                         .arg(TelnetCodec::kMaxSubnegotiation));
            return Pull::Lost;
        }
        if (const QByteArray answers = telnet_.takeAnswers(); !answers.isEmpty()) {
            send(answers);
        }
        handleReplies();
    } else {
        raw_.append(bytes.left(std::max<qsizetype>(kReadBufferBytes - raw_.size(), 0)));
    }
    return Pull::More;
}

template <typename Done>
bool NetworkPortDriver::pullUntil(Done done, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0 || pull(static_cast<int>(left)) == Pull::Lost) {
            return done();
        }
    }
    return true;
}

void NetworkPortDriver::handleReplies() {
    for (const ComPortReply& reply : telnet_.takeReplies()) {
        if (reply.command == comport::kSetBaudRate && reply.value.size() == 4) {
            std::uint32_t baud = 0;
            for (const char b : reply.value) {
                baud = (baud << 8) | static_cast<std::uint8_t>(b);
            }
            confirmedBaud_ = baud;
        } else if (reply.value.size() == 1 && (reply.command == comport::kSetDataSize ||
                                               reply.command == comport::kSetParity ||
                                               reply.command == comport::kSetStopSize)) {
            const auto value = static_cast<std::uint8_t>(reply.value[0]);
            (reply.command == comport::kSetDataSize ? serverLine_.dataSize
             : reply.command == comport::kSetParity ? serverLine_.parity
                                                    : serverLine_.stopSize) = value;
        } else if (reply.command == comport::kSignature) {
            if (reply.value.isEmpty()) {
                send(TelnetCodec::comPortCommand(comport::kSignature,
                                                 QByteArrayView(kClientSignature)));
            } else {
                signature_ = reply.value.left(TelnetCodec::kMaxSubnegotiation);
            }
        } else if (reply.command == comport::kPurgeData && purgePending_) {
            // Everything before the confirmation left the server before the purge.
            telnet_.dropData(reply.dataBefore);
            purgePending_ = false;
        }
    }
}

void NetworkPortDriver::send(const QByteArray& bytes) {
    if (connected() && socket_->write(bytes) != bytes.size()) {
        markLost();
    }
    if (connected()) {
        socket_->flush();
    }
}

bool NetworkPortDriver::connected() const {
    return socket_ && !lost_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void NetworkPortDriver::markLost(const QString& reason) {
    if (!lost_) {
        lostReason_ = reason;
        qCDebug(lcLink).noquote() << QStringLiteral("connection lost: %1").arg(lostReason());
    }
    lost_ = true;
}

void NetworkPortDriver::socketGone() {
    if (onLost_ && deviceLost()) {
        onLost_();
    }
}

QString NetworkPortDriver::lostReason() const {
    if (!lostReason_.isEmpty()) {
        return QStringLiteral("%1: %2").arg(device_, lostReason_);
    }
    if (!socket_) {
        return {};
    }
    if (socket_->error() == QAbstractSocket::RemoteHostClosedError ||
        (socket_->state() != QAbstractSocket::ConnectedState &&
         socket_->error() == QAbstractSocket::UnknownSocketError)) {
        return portText(
                   QT_TRANSLATE_NOOP(
                       "nocta::NetworkPort",
                       "%1: сервер закрыл соединение (остановлен или отдал порт другому клиенту)"))
            .arg(device_);
    }
    return portText(QT_TRANSLATE_NOOP("nocta::NetworkPort", "%1: соединение потеряно: %2"))
        .arg(device_, socket_->errorString());
}

qint64 NetworkPortDriver::heldBytes() const {
    return (socket_ ? socket_->bytesAvailable() : 0) + raw_.size() + telnet_.dataSize();
}

bool NetworkPortDriver::deviceLost() const {
    return socket_ && (lost_ || socket_->state() != QAbstractSocket::ConnectedState);
}

bool NetworkPortDriver::speedFixed() const {
    return address_ && address_->protocol == NetworkPort::Protocol::RawTcp;
}

void NetworkPortDriver::close() {
    if (!socket_) {
        return;
    }
    if (connected()) {
        // Hand over what is still to go, say no more is coming, and wait for the server to hang
        // up in turn: only then has it let go of its port for the next client.
        socket_->waitForBytesWritten(kCloseMs);
#ifdef Q_OS_WIN
        ::shutdown(static_cast<SOCKET>(socket_->socketDescriptor()), SD_SEND);
#else
        ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
#endif
        const QDeadlineTimer deadline(kCloseMs);
        while (socket_->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            socket_->readAll();
            socket_->waitForReadyRead(
                static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)));
        }
    }
    socket_->abort();
    socket_.reset();
}

}  // namespace nocta
