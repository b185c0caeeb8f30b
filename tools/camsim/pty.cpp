/*
 * Creates the pseudo-terminal that stands in for the camera's serial line and gives it a stable
 * name. openPty sets the line raw through the master before anyone else can use it, then returns
 * both ends. While the camera runs, lookAtLine reads the settings now in force, and watchOpens
 * with takeOpens tells when the terminal's path has been opened. pointSymlink and removeSymlinkTo
 * put up and take down the link to it.
 */
#include "camsim/pty.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace nocta::camsim {

namespace {

constexpr std::array<std::pair<int, speed_t>, 12> kTermiosSpeeds{{
    {1200, B1200},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
    {460800, B460800},
    {576000, B576000},
    {921600, B921600},
}};

// Zero stands for a speed that is not in the table.
int baudOf(speed_t speed) {
    for (const auto& [baud, s] : kTermiosSpeeds) {
        if (s == speed) {
            return baud;
        }
    }
    return 0;
}

std::optional<speed_t> termiosSpeed(int baud) {
    for (const auto& [b, s] : kTermiosSpeeds) {
        if (b == baud) {
            return s;
        }
    }
    return std::nullopt;
}

// Reads errno, so it has to run before another system call can change it. It returns false so that
// a caller can report and return in one statement.
bool fail(std::string* error, const std::string& what) {
    if (error != nullptr) {
        *error = what + ": " + std::strerror(errno);
    }
    return false;
}

}  // namespace

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

std::optional<Pty> openPty(int baud, std::string* error) {
    const auto speed = termiosSpeed(baud);
    if (!speed) {
        if (error != nullptr) {
            *error = "unsupported speed " + std::to_string(baud);
        }
        return std::nullopt;
    }
    Pty pty;
    // O_NOCTTY keeps the new terminal from becoming the program's controlling terminal, and
    // O_NONBLOCK makes a read with nothing waiting return at once.
    pty.master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!pty.master) {
        fail(error, "cannot open a pseudo-terminal");
        return std::nullopt;
    }
    std::array<char, 128> name{};
    // The slave cannot be opened until unlockpt has succeeded, so these calls come before the open
    // further down. The chain stops at the first failure, which leaves its errno for fail.
    if (::grantpt(pty.master.get()) != 0 || ::unlockpt(pty.master.get()) != 0 ||
        ::ptsname_r(pty.master.get(), name.data(), name.size()) != 0) {
        fail(error, "cannot unlock the pseudo-terminal");
        return std::nullopt;
    }
    pty.slavePath = name.data();

    // A fresh pty echoes and turns 0x03 into a signal; settings made through the master are the
    // slave's, so this makes the panel's end raw before the panel ever opens it.
    termios tio{};
    if (::tcgetattr(pty.master.get(), &tio) != 0) {
        fail(error, "cannot read the pseudo-terminal's settings");
        return std::nullopt;
    }
    ::cfmakeraw(&tio);
    // With EXTPROC set and packet mode on, Linux tells the master about a change to the slave's
    // settings through a TIOCPKT_IOCTL control byte.
    tio.c_lflag |= EXTPROC;
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, *speed);
    ::cfsetospeed(&tio, *speed);
    if (::tcsetattr(pty.master.get(), TCSANOW, &tio) != 0) {
        fail(error, "cannot set the pseudo-terminal raw");
        return std::nullopt;
    }
    // In packet mode each successful read from the master begins with a control byte, zero ahead
    // of ordinary data, so a reader has to take it off first.
    int packetMode = 1;
    if (::ioctl(pty.master.get(), TIOCPKT, &packetMode) != 0) {
        fail(error, "cannot put the pseudo-terminal in packet mode");
        return std::nullopt;
    }

    // As long as one slave descriptor is open, the master does not see a hang-up each time the
    // panel closes its end.
    pty.slave.reset(::open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!pty.slave) {
        fail(error, "cannot open " + pty.slavePath);
        return std::nullopt;
    }
    return pty;
}

// Reports a speed only when both directions agree: 9600 each way gives 9600, but 9600 in with
// 115200 out gives 0.
LineLook lookAtLine(int masterFd) {
    termios tio{};
    if (::tcgetattr(masterFd, &tio) != 0) {
        return {};
    }
    const speed_t out = ::cfgetospeed(&tio);
    const speed_t in = ::cfgetispeed(&tio);
    // An input speed of 0 means "the same as the output speed".
    return {in == B0 || in == out ? baudOf(out) : 0, (tio.c_lflag & EXTPROC) != 0};
}

int lineBaud(int masterFd) {
    return lookAtLine(masterFd).baud;
}

UniqueFd watchOpens(const std::string& path) {
    UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (watch && ::inotify_add_watch(watch.get(), path.c_str(), IN_OPEN) < 0) {
        watch.reset();
    }
    return watch;
}

// Reads until the queue is empty, so one true may stand for several opens. The descriptor must be
// non-blocking, as watchOpens makes it, or the last read would wait.
bool takeOpens(int watchFd) {
    bool opened = false;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(watchFd, buffer.data(), buffer.size());
        if (n <= 0) {
            return opened;
        }
        // Events vary in length: each header is followed by event.len bytes of name, which the
        // step at the end skips.
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            // An overflow may have swallowed an open.
            opened = opened || (event.mask & (IN_OPEN | IN_Q_OVERFLOW)) != 0;
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}

bool pointSymlink(const std::string& link, const std::string& target, std::string* error) {
    struct stat st {};
    // lstat looks at the link itself, so a link whose target is gone still counts as a link and
    // may be replaced. A path that does not exist passes too.
    if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        if (error != nullptr) {
            *error = link + " exists and is not a symbolic link; not replacing it";
        }
        return false;
    }
    // The new link is made beside the old one and renamed over it, so the name never goes missing
    // in between. The process number keeps two running programs from using the same temporary
    // name.
    const std::string temporary = link + ".camsim-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0) {
        return fail(error, "cannot create " + temporary);
    }
    if (::rename(temporary.c_str(), link.c_str()) != 0) {
        // The message is built before the unlink below, which could overwrite errno.
        const bool ok = fail(error, "cannot create " + link);
        ::unlink(temporary.c_str());
        return ok;
    }
    return true;
}

void removeSymlinkTo(const std::string& link, const std::string& target) {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size() - 1);
    // Removes the link only while it still points to this target, so one since taken over by
    // another camera stays. readlink adds no terminator, hence the explicit length.
    if (n > 0 && std::string(buffer.data(), static_cast<std::size_t>(n)) == target) {
        ::unlink(link.c_str());
    }
}

}  // namespace nocta::camsim
