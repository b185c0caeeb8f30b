// The camera's end of a pseudo-terminal: opening it raw, reading the far end's line speed, and
// the symbolic link that lets the panel find it under a fixed name.
#pragma once

#include <optional>
#include <string>

namespace nocta::camsim {

// Owns one file descriptor.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_;
};

struct Pty {
    // Non-blocking and in packet mode: every read begins with a status byte, TIOCPKT_DATA (0)
    // before data, TIOCPKT_IOCTL alone when the far end changed its settings.
    UniqueFd master;
    UniqueFd slave;  // held so that master reads do not fail while the panel's port is closed
    std::string slavePath;
};

// Opens a pseudo-terminal and sets it raw (no echo, no Ctrl-C, 8N1) at `baud` at once. The
// slave's settings carry EXTPROC, which in raw mode changes nothing for the far end but makes
// the kernel tell the master of every change it makes to them, its speed included.
std::optional<Pty> openPty(int baud, std::string* error);

// One look at the line's settings as the far end left them (the master sees the slave's).
struct LineLook {
    int baud = 0;  // 0 when unknown or when input and output speeds differ
    // EXTPROC is still set, so a change of speed wakes the master. A far end that clears it
    // changes speed unannounced, and only looking again tells.
    bool changesAnnounced = false;
};
LineLook lookAtLine(int masterFd);

// The line's speed in baud as the far end set it, or 0: lookAtLine(masterFd).baud.
int lineBaud(int masterFd);

// A watch on `path` that becomes readable each time anyone opens it (inotify), so the camera
// knows when a program takes the line. Invalid when the system refuses a watch.
UniqueFd watchOpens(const std::string& path);

// Reads every event the watch holds; true when at least one was an open.
bool takeOpens(int watchFd);

// Makes `link` a symbolic link to `target`, atomically replacing an older symbolic link there.
// Refuses to replace anything that is not a symbolic link.
bool pointSymlink(const std::string& link, const std::string& target, std::string* error);

// Removes `link` if it is a symbolic link to `target`.
void removeSymlinkTo(const std::string& link, const std::string& target);

}  // namespace nocta::camsim
