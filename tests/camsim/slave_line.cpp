/*
 * Opens a terminal device and exchanges raw bytes with the program at its other end. The
 * descriptor is non-blocking, so sending and receiving wait in poll and try again after EAGAIN or
 * EINTR. Waits for input measure against one deadline fixed at the start. I/O errors are not
 * reported as such: a caller sees a failed open through isOpen() and a failed transfer through
 * missing bytes.
 */
#include "slave_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace nocta::camsim::test {

namespace {

// termios takes constants, not numbers. A rate without a case, such as 1200, becomes 9600.
speed_t speedOf(int baud) {
    switch (baud) {
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        default:
            return B9600;
    }
}

// Never negative, because poll takes a negative timeout as "wait for ever". At 0 it still reports
// what is ready now.
int msLeft(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

SlaveLine::SlaveLine(const std::string& path, int baud, bool raw) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0 && raw) {
        // Starts from the line's present settings, since cfmakeraw changes only some flags;
        // others, such as EXTPROC, stay as found.
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        // CLOCAL ignores modem control lines and CREAD enables receiving.
        tio.c_cflag |= CLOCAL | CREAD;
        ::cfsetispeed(&tio, speedOf(baud));
        ::cfsetospeed(&tio, speedOf(baud));
        ::tcsetattr(fd_, TCSANOW, &tio);
        ::tcflush(fd_, TCIOFLUSH);
    }
}

SlaveLine::~SlaveLine() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void SlaveLine::setBaud(int baud) {
    // Reads the settings back first so that only the speed changes.
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfsetispeed(&tio, speedOf(baud));
    ::cfsetospeed(&tio, speedOf(baud));
    ::tcsetattr(fd_, TCSANOW, &tio);
}

void SlaveLine::clearExtproc() {
    termios tio{};
    ::tcgetattr(fd_, &tio);
    tio.c_lflag &= ~static_cast<tcflag_t>(EXTPROC);
    ::tcsetattr(fd_, TCSANOW, &tio);
}

void SlaveLine::send(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Usually one write takes everything; if the buffer fills, the loop goes on from the first
        // unsent byte.
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            // Waits up to 100 ms for room, then tries again.
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }
    ::tcdrain(fd_);
}

void SlaveLine::sendPaced(const Bytes& bytes, std::chrono::milliseconds gap) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // No gap before the first byte: three bytes 20 ms apart take at least 40 ms.
        if (i > 0) {
            std::this_thread::sleep_for(gap);
        }
        send({bytes[i]});
    }
}

Bytes SlaveLine::read(std::size_t count, std::chrono::milliseconds timeout) {
    Bytes got;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (got.size() < count) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, msLeft(end)) <= 0) {
            break;
        }
        std::uint8_t buffer[4096];
        // Never takes more than was asked for; further bytes stay in the line for the next call.
        const std::size_t want = std::min(sizeof buffer, count - got.size());
        const ssize_t n = ::read(fd_, buffer, want);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            }
            break;
        }
        got.insert(got.end(), buffer, buffer + n);
    }
    // May be shorter than count, even empty, so callers must check the size.
    return got;
}

bool SlaveLine::seesHangUp(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, msLeft(end)) <= 0) {
            return false;
        }
        // poll reports these two even though only POLLIN was asked for.
        if ((p.revents & (POLLHUP | POLLERR)) != 0) {
            return true;
        }
        std::uint8_t buffer[4096];
        // Waiting data is read and dropped, or poll would return at once each time. Those bytes
        // are lost to a later read().
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        // On Linux, reading a pty's slave fails with EIO once the master is closed.
        if (n == 0 || (n < 0 && errno == EIO)) {
            return true;
        }
    }
}

}  // namespace nocta::camsim::test
