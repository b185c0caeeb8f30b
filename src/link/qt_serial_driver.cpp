#include "link/qt_serial_driver.h"

#include "texts/message_text.h"

#include "link/link_logging.h"
#include "link/port_diagnostics.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <poll.h>
#include <termios.h>

#include <cerrno>
#include <cstring>
#endif

namespace nocta {

namespace {

// Why the port failed: English for the tool and the service, the panel's language in the panel.
QString portText(const char* source) {
    return messageText("nocta::SerialPort", source);
}

// Parity values as the Win32 line settings spell them.
bool toQtParity(std::uint8_t parity, QSerialPort::Parity& out) {
    switch (parity) {
        case 0:
            out = QSerialPort::NoParity;
            return true;
        case 1:
            out = QSerialPort::OddParity;
            return true;
        case 2:
            out = QSerialPort::EvenParity;
            return true;
        case 3:
            out = QSerialPort::MarkParity;
            return true;
        case 4:
            out = QSerialPort::SpaceParity;
            return true;
        default:
            return false;
    }
}

// Far more than the longest reply (a frame block, 3009 bytes) and whatever may come in between
// two reads of a transaction.
constexpr qint64 kReadBufferBytes = 64 * 1024;

#ifndef Q_OS_WIN
// The device itself for a path that leads to it through symbolic links (a link of one's own,
// /dev/serial/by-id/...). The port's lock file is named after the path it is opened by, so every
// spelling of one device must open as the same path for a second program to be refused whatever
// name it used. A bare name is QSerialPort's own (a device under /dev) and stays as it is.
QString deviceToOpen(const QString& path) {
    if (!path.startsWith(QLatin1Char('/')) && !path.startsWith(QLatin1String("./")) &&
        !path.startsWith(QLatin1String("../"))) {
        return path;
    }
    const QString device = QFileInfo(path).canonicalFilePath();
    return device.isEmpty() ? path : device;
}

// The lock file QSerialPort keeps while it has a port open by `path`, named as it names it:
// "LCK.." and the path without "/dev/", each '/' made '_', in the first lock folder it may use.
QString qtSerialLockPath(const QString& path) {
    QString name = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : path;
    name = QStringLiteral("/LCK..") + name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QStringList folders{QStringLiteral("/var/lock"),
                              QStringLiteral("/etc/locks"),
                              QStringLiteral("/var/spool/locks"),
                              QStringLiteral("/var/spool/uucp"),
                              QStringLiteral("/tmp"),
                              QStringLiteral("/var/tmp"),
                              QStringLiteral("/var/lock/lockdev"),
                              QStringLiteral("/run/lock")};
    for (const QString& folder : folders) {
        const QFileInfo info(folder);
        if (info.isReadable() && (QFile::exists(folder + name) || info.isWritable())) {
            return folder + name;
        }
    }
    return {};
}
#endif

}  // namespace

QtSerialDriver::QtSerialDriver(PortNameSource names) : names_(std::move(names)) {
    // The blocking reads take each reply as it comes; what piles up while nobody reads (a
    // device that talks unasked, noise) stops here, and the system's own small buffer of the
    // port drops the rest, never the panel's memory. Every request purges it all.
    port_.setReadBufferSize(kReadBufferBytes);
    QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                     [this](QSerialPort::SerialPortError error) { onError(error); });
}

QtSerialDriver::~QtSerialDriver() {
    close();
}

bool QtSerialDriver::open(const QString& name) {
    const QString path = (names_ ? names_() : PortNames{}).devicePath(name);
    const auto refuse =
        [&](QSerialPort::SerialPortError error, const QString& reason) {
            openError_ = error;
            openFailure_ = describeOpenFailure(path, probeDevice(path), reason);
            // The device and the system's reason, so that a missing adapter, a busy port and a file
            // that is no serial port each say what they are.
            qCDebug(lcLink).noquote()
                << QStringLiteral("%1: cannot open %2: %3").arg(name, path, reason);
            return false;
        };
    spellingLock_.reset();
#ifdef Q_OS_WIN
    const QString device = path;
#else
    const QString device = deviceToOpen(path);
    // A program that opened the device by this same other name holds its lock under that name:
    // hold it too, so that neither has the port while the other does. (Without a usable lock
    // folder QSerialPort refuses the port itself, and says why.)
    if (const QString lockPath = device != path ? qtSerialLockPath(path) : QString();
        !lockPath.isEmpty()) {
        auto lock = std::make_unique<QLockFile>(lockPath);
        if (!lock->tryLock(0)) {
            return refuse(QSerialPort::PermissionError,
                          portText(QT_TRANSLATE_NOOP("nocta::SerialPort",
                                                     "заблокирован другой программой (%1)"))
                              .arg(lock->fileName()));
        }
        spellingLock_ = std::move(lock);
    }
#endif
    port_.setPortName(device);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!port_.open(QIODevice::ReadWrite)) {
        spellingLock_.reset();
        refuse(port_.error(), port_.errorString());
        port_.clearError();
        return false;
    }
    openError_ = QSerialPort::NoError;
    openFailure_.clear();
    lost_ = false;
    lastByte_.invalidate();
    return true;
}

bool QtSerialDriver::getState() {
    if (!port_.isOpen()) {
        return false;
    }
#ifdef Q_OS_WIN
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    return ::GetCommState(port_.handle(), &dcb) != 0;
#else
    termios settings{};
    return ::tcgetattr(port_.handle(), &settings) == 0;
#endif
}

bool QtSerialDriver::setState(std::int32_t baudRate, std::uint8_t parity) {
    QSerialPort::Parity qtParity = QSerialPort::NoParity;
    if (!port_.isOpen() || baudRate <= 0 || !toQtParity(parity, qtParity)) {
        return false;
    }
    // QSerialPort opens the line raw (no echo, no character processing); these settle the rest.
    const bool ok = port_.setBaudRate(baudRate) && port_.setDataBits(QSerialPort::Data8) &&
                    port_.setParity(qtParity) && port_.setStopBits(QSerialPort::OneStop) &&
                    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        noteFailure();
    }
    return ok;
}

void QtSerialDriver::setDtr(bool on) {
    // Modem-line results are not used: a pseudo-terminal has no such lines and refuses them.
    if (port_.isOpen() && !port_.setDataTerminalReady(on)) {
        noteFailure();
    }
}

void QtSerialDriver::setRts(bool on) {
    if (port_.isOpen() && !port_.setRequestToSend(on)) {
        noteFailure();
    }
}

bool QtSerialDriver::setTimeouts(const CommTimeouts& timeouts) {
    if (!port_.isOpen()) {
        return false;
    }
    timeouts_ = timeouts;
    return true;
}

void QtSerialDriver::purge() {
    if (!port_.isOpen()) {
        return;
    }
    // Drops what came in, in QSerialPort's buffer and the driver's queue, so bytes that
    // arrived before now can never be read. Output is dropped only while some is still
    // pending: every write is drained, so on a real line the output queue is empty here, while
    // on a pseudo-terminal flushing it would discard bytes the far end has been sent but not
    // yet read (an address prefix just before a request's opener).
    const QSerialPort::Directions directions =
        port_.bytesToWrite() > 0 ? QSerialPort::AllDirections : QSerialPort::Input;
    if (!port_.clear(directions)) {
        noteFailure();
    }
#ifndef Q_OS_WIN
    if (::tcflush(port_.handle(), TCIFLUSH) != 0) {
        systemFailure("tcflush");
    }
#endif
}

bool QtSerialDriver::write(const std::uint8_t* data, int count, int& written) {
    written = 0;
    if (!port_.isOpen() || count < 0) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    if (port_.write(reinterpret_cast<const char*>(data), count) != count) {
        noteFailure();
        port_.clear(QSerialPort::Output);
        return false;
    }
    QDeadlineTimer deadline(qint64{timeouts_.WriteTotalTimeoutMultiplier} * count +
                            timeouts_.WriteTotalTimeoutConstant);
    bool failed = false;
    // One waitForBytesWritten may hand over only part of the bytes.
    while (port_.bytesToWrite() > 0) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0) {
            break;
        }
        if (!port_.waitForBytesWritten(static_cast<int>(left))) {
            failed = port_.error() != QSerialPort::TimeoutError;
            break;
        }
    }
    written = count - static_cast<int>(port_.bytesToWrite());
    if (written < count) {
        // A write that gave up sends nothing more later.
        noteFailure();
        port_.clear(QSerialPort::Output);
        port_.clearError();
    }
    return !failed;
}

void QtSerialDriver::drain() {
    if (!port_.isOpen()) {
        return;
    }
    // waitForBytesWritten only hands the bytes to the kernel; RTS must not drop before
    // they are on the wire.
#ifdef Q_OS_WIN
    ::FlushFileBuffers(port_.handle());
#else
    if (::tcdrain(port_.handle()) != 0) {
        systemFailure("tcdrain");
    }
#endif
}

ReadSource QtSerialDriver::source() {
    ReadSource source;
    source.take = [this](std::uint8_t* out, int max) {
        const qint64 n = port_.read(reinterpret_cast<char*>(out), max);
        if (n <= 0) {
            return 0;
        }
        lastByte_.start();
        return static_cast<int>(n);
    };
    source.wait = [this](int ms) {
        if (port_.waitForReadyRead(ms)) {
            return ReadWait::More;
        }
        if (port_.error() == QSerialPort::TimeoutError || ms == 0) {
            port_.clearError();
            return ReadWait::Quiet;
        }
        noteFailure();
        return ReadWait::Failed;
    };
    source.afterTake = afterTake_;
    source.idle = idle_;
    return source;
}

bool QtSerialDriver::read(std::uint8_t* data, int count, int& got) {
    got = 0;
    if (!port_.isOpen() || count < 0) {
        return false;
    }
    return timedRead(timeouts_, data, count, got, source());
}

Settled QtSerialDriver::settle(const SettleWait& wait, std::vector<std::uint8_t>& dropped) {
    if (!port_.isOpen()) {
        return {};
    }
    // The quiet counts from the last byte this port took: one that came a moment ago (a
    // straggler after a whole reply) must be outlasted too.
    const qint64 quiet = lastByte_.isValid() ? lastByte_.elapsed() : qint64{wait.quietMs};
    return settleLine(wait, quiet, dropped, source());
}

qint64 QtSerialDriver::msSinceLastByte() const {
    return lastByte_.isValid() ? lastByte_.elapsed() : -1;
}

void QtSerialDriver::close() {
    if (port_.isOpen()) {
        port_.close();
    }
    port_.clearError();
    spellingLock_.reset();
}

#ifndef Q_OS_WIN
void QtSerialDriver::systemFailure(const char* call) {
    // The link does not use these results; the log says what failed, and a device gone away
    // is noticed here as well as by the next read or write.
    qCDebug(lcLink).noquote() << QStringLiteral("%1: %2 failed: %3")
                                     .arg(port_.portName(), QLatin1String(call),
                                          QString::fromLocal8Bit(std::strerror(errno)));
    if (hungUp()) {
        markLost();
    }
}
#endif

void QtSerialDriver::noteFailure() {
    if (port_.error() == QSerialPort::ResourceError || hungUp()) {
        markLost();
    }
    port_.clearError();
}

void QtSerialDriver::markLost() {
    if (lost_) {
        return;
    }
    lost_ = true;
    lostReason_ =
        portText(QT_TRANSLATE_NOOP(
                     "nocta::SerialPort",
                     "%1: устройство пропало (отключено или закрыт его дальний конец): %2"))
            .arg(port_.portName(), port_.errorString());
    // A hung-up descriptor stays readable for ever: left open, its read notifier would spin
    // the event loop with errors until the link's next write or read. Close it from the event
    // loop, not from inside QSerialPort's own notification; a reopen in between wins. The
    // listener hears of it there too, never inside a call of this driver.
    QMetaObject::invokeMethod(
        &port_,
        [this] {
            if (lost_ && port_.isOpen()) {
                port_.close();
                port_.clearError();
                if (onLost_) {
                    onLost_();
                }
            }
        },
        Qt::QueuedConnection);
}

bool QtSerialDriver::hungUp() const {
#ifdef Q_OS_WIN
    return false;
#else
    // A vanished device (or the far end of a pseudo-terminal closed) reads as end of file with
    // POLLHUP, which QSerialPort may report as a plain read error.
    if (!port_.isOpen()) {
        return false;
    }
    pollfd fd{port_.handle(), POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0 && (fd.revents & POLLHUP) != 0;
#endif
}

void QtSerialDriver::onError(QSerialPort::SerialPortError error) {
    // A hang-up may come as a plain read error (read gives 0 bytes, errno is stale).
    if (error == QSerialPort::ResourceError ||
        (error == QSerialPort::ReadError && !lost_ && hungUp())) {
        markLost();
    }
}

}  // namespace nocta
