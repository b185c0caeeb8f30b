#pragma once

// A pseudo-terminal for tests of the real port driver: the test plays the far end on the
// master, the driver opens the slave path.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace nocta::test {

class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            fail("posix_openpt");
            return;
        }
        const char* name = ::ptsname(master_);
        if (name == nullptr) {
            fail("ptsname");
            return;
        }
        slavePath_ = QString::fromLocal8Bit(name);
        // Holding a slave descriptor keeps master reads from failing with EIO while the
        // driver has the port closed.
        slave_ = ::open(name, O_RDWR | O_NOCTTY);
        if (slave_ < 0) {
            fail("open slave");
            return;
        }
        // A fresh pty is cooked (echo, line editing): make the line raw at once.
        termios settings{};
        if (::tcgetattr(master_, &settings) != 0) {
            fail("tcgetattr");
            return;
        }
        ::cfmakeraw(&settings);
        if (::tcsetattr(master_, TCSANOW, &settings) != 0) {
            fail("tcsetattr");
            return;
        }
    }
    ~PseudoTerminal() { hangUp(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const QString& slavePath() const { return slavePath_; }
    int masterFd() const { return master_; }

    bool writeMaster(const QByteArray& bytes) const {
        return ::write(master_, bytes.constData(), bytes.size()) == bytes.size();
    }

    // What reaches the master within `timeoutMs`, stopping once `count` bytes are in.
    QByteArray readMaster(int count, int timeoutMs = 5000) const {
        QByteArray out;
        QDeadlineTimer deadline(timeoutMs);
        while (out.size() < count && !deadline.hasExpired()) {
            pollfd fd{master_, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(deadline.remainingTime())) <= 0) {
                break;
            }
            char buffer[256];
            const ssize_t n = ::read(master_, buffer, sizeof(buffer));
            if (n <= 0) {
                break;
            }
            out.append(buffer, static_cast<int>(n));
        }
        return out;
    }

    // Bytes waiting on the slave side that nobody has read yet.
    int pendingOnSlave() const {
        int count = 0;
        return ::ioctl(slave_, FIONREAD, &count) == 0 ? count : -1;
    }

    // Waits, without pumping events (the driver's own notifier would take the bytes), until
    // `count` bytes written on the master are ready on the slave side.
    bool waitPendingOnSlave(int count, int timeoutMs = 5000) const {
        QDeadlineTimer deadline(timeoutMs);
        while (pendingOnSlave() < count) {
            if (deadline.hasExpired()) {
                return false;
            }
            QThread::msleep(1);
        }
        return true;
    }

    // The output speed the slave side is set to, as seen from the master.
    speed_t speed() const {
        termios settings{};
        ::tcgetattr(master_, &settings);
        return ::cfgetospeed(&settings);
    }

    // The far end goes away: the slave side is hung up.
    void hangUp() {
        if (slave_ >= 0) {
            ::close(slave_);
            slave_ = -1;
        }
        if (master_ >= 0) {
            ::close(master_);
            master_ = -1;
        }
    }

private:
    void fail(const char* what) {
        error_ = std::string(what) + ": " + std::strerror(errno);
        hangUp();
    }

    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
    std::string error_;
};

}  // namespace nocta::test
