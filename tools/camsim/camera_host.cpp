#include "camsim/camera_host.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

namespace nocta::camsim {

namespace {

using std::chrono::nanoseconds;

// The far end's speed is looked at whenever the camera wakes: on input, on a deadline, and when
// the kernel announces a change of the line's settings. Where changes go unannounced (the far
// end cleared EXTPROC) it is looked at this often while nothing happens, so that a byte is
// judged by a recent look as well as by the one right after it arrived.
constexpr auto kSpeedLook = std::chrono::milliseconds(5);
// A strict camera wakes this often even on a quiet line: the moment it last found the line empty
// bounds when the next bytes arrived, and a missing pause is proven only within a narrow bound.
constexpr auto kStrictLook = std::chrono::milliseconds(2);
// A wake-up this much later than asked for means the thread was starved.
constexpr auto kLateWake = std::chrono::milliseconds(50);
// Paced output goes out in slices at least this far apart.
constexpr auto kPaceSlice = std::chrono::microseconds(500);

// The line's own rate: each byte takes 10 bits. Deadlines count from the start of a burst, so
// a late wake-up never delays the bytes after it.
class Pacer {
public:
    // Bytes that may have left by `now` and have not yet been sent.
    std::size_t allowed(Clock::time_point now) const {
        if (!burst_) {
            return 0;
        }
        const auto elapsed = std::chrono::duration_cast<nanoseconds>(now - base_).count();
        const auto done = static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed, 0)) *
                          static_cast<std::uint64_t>(baud_) / 10'000'000'000ULL;
        return done > sent_ ? static_cast<std::size_t>(done - sent_) : 0;
    }
    // When the next byte has fully left.
    Clock::time_point nextDeadline() const { return deadlineAfter(1); }
    // When the next `count` bytes have fully left, rounded up so that allowed() counts them
    // all at that moment.
    Clock::time_point deadlineAfter(std::size_t count) const {
        const auto baud = static_cast<std::uint64_t>(baud_);
        return base_ + nanoseconds(((sent_ + count) * 10'000'000'000ULL + baud - 1) / baud);
    }
    void begin(Clock::time_point now, int baud) {
        if (!burst_ || baud != baud_) {
            burst_ = true;
            base_ = now;
            sent_ = 0;
            baud_ = baud;
        }
    }
    void sent(std::size_t n) { sent_ += n; }
    void end() { burst_ = false; }

private:
    bool burst_ = false;
    Clock::time_point base_;
    std::uint64_t sent_ = 0;
    int baud_ = 9600;
};

// Closing the master discards what the far end has not read yet, so a hang-up waits until the
// far end has taken the last bytes: the slave's input queue, which this side can see through its
// own slave descriptor, has emptied after holding them, or stayed empty long enough that the
// bytes cannot still be on their way into it (they were read at once), or two seconds have
// passed (nobody reads).
class HangUpWait {
public:
    bool readByFarEnd(int slaveFd, Clock::time_point now) {
        if (!started_) {
            started_ = true;
            since_ = now;
        }
        int queued = 0;
        if (::ioctl(slaveFd, FIONREAD, &queued) != 0 || now - since_ >= std::chrono::seconds(2)) {
            return true;
        }
        if (queued > 0) {
            sawQueued_ = true;
            empty_ = false;
            return false;
        }
        if (sawQueued_) {
            return true;
        }
        if (!empty_) {
            empty_ = true;
            emptySince_ = now;
        }
        return now - emptySince_ >= std::chrono::milliseconds(200);
    }

private:
    bool started_ = false;
    bool empty_ = false;
    bool sawQueued_ = false;
    Clock::time_point since_{};
    Clock::time_point emptySince_{};
};

// The far end's speed as looked at over the last moments; every change of it is among the looks,
// announced or found by looking often. A byte counts as sent at the
// camera's speed when the far end ran at it at any look from a little before the byte could have
// arrived to when it was read: the panel changes speed the moment its last byte at the old speed
// has gone, and the pty hands bytes over through a kernel worker that a busy machine may delay,
// so a byte can come in after a change that it preceded. The panel sends nothing at a new speed
// until 100 ms after a change, so a wrong-speed byte is never taken for a right one.
class SpeedLooks {
public:
    void add(Clock::time_point t, int baud) {
        looks_.push_back({t, baud});
        // Keep the look in effect at the oldest moment that can still be asked about.
        while (looks_.size() > 1 && looks_[1].time < t - kKeep) {
            looks_.pop_front();
        }
    }
    // Forgets every look: none of them bears on what comes next.
    void clear() { looks_.clear(); }
    // Whether the far end ran at `baud` at some look that bears on a byte that arrived after
    // `earliest` and was read at `read`.
    bool anyAt(int baud, Clock::time_point earliest, Clock::time_point read) const {
        const auto from = earliest - kDelivery;
        for (std::size_t i = 0; i < looks_.size() && looks_[i].time <= read; ++i) {
            const bool lastBeforeFrom = i + 1 == looks_.size() || looks_[i + 1].time > from;
            if ((looks_[i].time > from || lastBeforeFrom) && looks_[i].baud == baud) {
                return true;
            }
        }
        return false;
    }

private:
    static constexpr auto kDelivery = std::chrono::milliseconds(50);
    static constexpr auto kKeep = std::chrono::seconds(2);
    struct Look {
        Clock::time_point time;
        int baud = 0;
    };
    std::deque<Look> looks_;
};

timespec toTimespec(nanoseconds d) {
    d = std::max(d, nanoseconds(0));
    return {static_cast<time_t>(d.count() / 1'000'000'000),
            static_cast<long>(d.count() % 1'000'000'000)};
}

}  // namespace

CameraHost::CameraHost(HostOptions options)
    : options_(std::move(options)), camera_(options_.camera) {
    camera_.setFaults(options_.faults);
    camera_.setLogSink(options_.log);
}

CameraHost::~CameraHost() {
    stop();
}

bool CameraHost::start(std::string* error) {
    if (thread_.joinable()) {
        return true;
    }
    auto pty = openPty(camera_.state().baud, error);
    if (!pty) {
        return false;
    }
    UniqueFd wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wakeFd) {
        if (error != nullptr) {
            *error = std::string("cannot create an event descriptor: ") + std::strerror(errno);
        }
        return false;
    }
    if (!options_.linkPath.empty() && !pointSymlink(options_.linkPath, pty->slavePath, error)) {
        return false;
    }
    // Made after the camera's own slave descriptor was opened, so that it sees the far end only.
    UniqueFd opens = watchOpens(pty->slavePath);
    {
        const std::lock_guard lock(mutex_);
        pty_ = std::move(*pty);
        linkPath_ = options_.linkPath;
    }
    wakeFd_ = std::move(wakeFd);
    opens_ = std::move(opens);
    thread_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
    return true;
}

void CameraHost::stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        wake();
        thread_.join();
    }
    const std::lock_guard lock(mutex_);
    if (!linkPath_.empty() && !pty_.slavePath.empty()) {
        // After a hang-up the pty's number may already serve another camera that took the link
        // over: leave the link alone unless it still leads nowhere or to this live camera.
        struct stat st {};
        const bool targetGone = ::stat(pty_.slavePath.c_str(), &st) != 0;
        if (!hungUp_ || targetGone) {
            removeSymlinkTo(linkPath_, pty_.slavePath);
        }
    }
    linkPath_.clear();
    pty_.master.reset();
    pty_.slave.reset();
    opens_.reset();
}

std::string CameraHost::slavePath() const {
    const std::lock_guard lock(mutex_);
    return pty_.slavePath;
}

std::string CameraHost::linkPath() const {
    const std::lock_guard lock(mutex_);
    return linkPath_;
}

bool CameraHost::pointLink(const std::string& path, std::string* error) {
    const std::lock_guard lock(mutex_);
    if (pty_.slavePath.empty()) {
        if (error != nullptr) {
            *error = "the camera is not started";
        }
        return false;
    }
    if (!pointSymlink(path, pty_.slavePath, error)) {
        return false;
    }
    linkPath_ = path;
    return true;
}

void CameraHost::setFaults(const FaultPlan& plan) {
    {
        const std::lock_guard lock(mutex_);
        camera_.setFaults(plan);
    }
    wake();
}

FaultPlan CameraHost::faults() const {
    const std::lock_guard lock(mutex_);
    return camera_.faults();
}

CameraState CameraHost::state() const {
    const std::lock_guard lock(mutex_);
    return camera_.state();
}

void CameraHost::setState(const CameraState& state) {
    {
        const std::lock_guard lock(mutex_);
        camera_.setState(state);
    }
    wake();
}

std::vector<ReceivedByte> CameraHost::received() const {
    const std::lock_guard lock(mutex_);
    return camera_.received();
}

std::vector<AcceptedFrame> CameraHost::accepted() const {
    const std::lock_guard lock(mutex_);
    return camera_.accepted();
}

namespace {

const VirtualCamera* cameraAt(const VirtualCamera& line, std::uint8_t address) {
    if (line.state().address == address) {
        return &line;
    }
    for (const VirtualCamera& n : line.neighbours()) {
        if (n.state().address == address) {
            return &n;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<AcceptedFrame> CameraHost::acceptedBy(std::uint8_t address) const {
    const std::lock_guard lock(mutex_);
    const VirtualCamera* c = cameraAt(camera_, address);
    return c != nullptr ? c->accepted() : std::vector<AcceptedFrame>{};
}

std::optional<CameraState> CameraHost::stateOf(std::uint8_t address) const {
    const std::lock_guard lock(mutex_);
    const VirtualCamera* c = cameraAt(camera_, address);
    return c != nullptr ? std::optional(c->state()) : std::nullopt;
}

std::vector<Violation> CameraHost::violations() const {
    const std::lock_guard lock(mutex_);
    return camera_.violations();
}

CameraStats CameraHost::stats() const {
    const std::lock_guard lock(mutex_);
    return camera_.stats();
}

void CameraHost::clearRecords() {
    const std::lock_guard lock(mutex_);
    camera_.clearRecords();
}

Picture CameraHost::currentPicture() const {
    const std::lock_guard lock(mutex_);
    return camera_.currentPicture();
}

int CameraHost::lineBaud() const {
    const std::lock_guard lock(mutex_);
    return pty_.master ? camsim::lineBaud(pty_.master.get()) : 0;
}

void CameraHost::wake() const {
    if (wakeFd_) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(wakeFd_.get(), &one, sizeof one);
    }
}

std::string CameraHost::failure() const {
    const std::lock_guard lock(mutex_);
    return failure_;
}

void CameraHost::fail(std::string reason) {
    {
        const std::lock_guard lock(mutex_);
        failure_ = std::move(reason);
    }
    failed_ = true;
}

void CameraHost::closeLine() {
    // Closing both our descriptors hangs the line up for whoever holds the slave.
    pty_.master.reset();
    pty_.slave.reset();
    hungUp_ = true;
}

void CameraHost::run(const std::stop_token& stop) {
    // A real camera answers from hardware of its own; this thread shares the machine with the
    // panel and whatever else runs, and on a busy machine it was seen to wait some hundreds of
    // milliseconds, past the panel's reply budget. The lowest real-time priority, where the
    // system grants it, lets it run as soon as a byte arrives or a deadline comes; it never
    // spins, so it takes no more time than before. Without the privilege it runs as it is.
    sched_param realTime{};
    realTime.sched_priority = sched_get_priority_min(SCHED_FIFO);
    [[maybe_unused]] const int refused =
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &realTime);
    const int master = pty_.master.get();
    Pacer pacer;
    HangUpWait hangUp;
    bool outputBlocked = false;
    bool writeFailed = false;  // the last write failed other than for a full queue
    SpeedLooks looks;
    // A program opened the line since the last bytes came.
    bool openedSinceBytes = false;
    LineLook lastLook;
    const auto lookAt = [&](Clock::time_point t) {
        lastLook = lookAtLine(master);
        looks.add(t, lastLook.baud);
    };
    // Packet mode: one status byte, then the data.
    std::array<std::uint8_t, 4097> buffer{};
    std::vector<std::uint8_t> lineBytes;  // what of the output reaches the line, when some is lost
    Clock::time_point wakeAt = Clock::now();
    // The last moment the line was seen empty: bytes read later arrived after it.
    Clock::time_point lineEmptyAt = wakeAt;
    constexpr auto kNoDeadline = Clock::time_point::max();

    while (!stop.stop_requested()) {
        std::array<pollfd, 3> fds{{
            {master, static_cast<short>(POLLIN | (outputBlocked ? POLLOUT : 0)), 0},
            {wakeFd_.get(), POLLIN, 0},
            {opens_.get(), POLLIN, 0},  // ignored when there is no watch (-1)
        }};
        const timespec timeout = toTimespec(wakeAt - Clock::now());
        const timespec* until = wakeAt == kNoDeadline ? nullptr : &timeout;
        if (::ppoll(fds.data(), fds.size(), until, nullptr) < 0 && errno != EINTR) {
            fail(std::string("waiting for the line failed: ") + std::strerror(errno));
            return;
        }
        // Woken long after the time asked for, this thread was starved: what waits in the pty
        // arrived in time, so it is read before any time-out is judged, on the next round.
        const bool late = Clock::now() - wakeAt > kLateWake;
        // The speed that bears on bytes read now is the one from a little before they arrived,
        // and they arrived after the line was last seen empty. After a wait with no deadline
        // that moment may lie long before them; the wake itself is then the closer bound (the
        // thread runs at real-time priority where it can, so it wakes as the bytes come), and a
        // look from before a quiet spell does not vouch for them.
        const auto arrivedAfter = wakeAt == kNoDeadline ? Clock::now() : lineEmptyAt;
        if ((fds[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto n = ::read(wakeFd_.get(), &count, sizeof count);
        }
        if ((fds[0].revents & POLLOUT) != 0) {
            outputBlocked = false;
        }
        if ((fds[2].revents & POLLIN) != 0 && takeOpens(opens_.get())) {
            openedSinceBytes = true;
        }

        lookAt(Clock::now());
        if ((fds[0].revents & POLLIN) == 0) {
            // Nothing to read when the poll returned: later bytes arrived after this moment,
            // however long the line was quiet before.
            lineEmptyAt = Clock::now();
        } else {
            for (;;) {
                const auto readStarted = Clock::now();
                const ssize_t n = ::read(master, buffer.data(), buffer.size());
                if (n <= 0) {
                    lineEmptyAt = readStarted;
                    break;
                }
                if (buffer[0] != TIOCPKT_DATA) {
                    // The far end changed its settings (or flushed): a status alone, which says
                    // nothing of the data behind it.
                    lookAt(Clock::now());
                    continue;
                }
                const std::lock_guard lock(mutex_);
                // The first bytes after an open: the program that opened the line set its speed
                // before it sent them, so the speed it runs at now is theirs, whatever it ran at
                // a moment ago. Only a program that closed the line in the middle of an exchange
                // may have left its last bytes on their way, sent at the speed of before.
                const bool firstAfterOpen = openedSinceBytes;
                if (firstAfterOpen && !camera_.midExchange()) {
                    looks.clear();
                    lookAt(Clock::now());
                }
                const int cameraBaud = camera_.state().baud;
                const auto readDone = Clock::now();
                const bool garbled =
                    !looks.anyAt(cameraBaud, std::max(lineEmptyAt, arrivedAfter), readDone);
                if (firstAfterOpen) {
                    // Looks from before the open bear on nothing that comes later.
                    looks.clear();
                    lookAt(readDone);
                    openedSinceBytes = false;
                }
                camera_.receive(std::span(buffer.data() + 1, static_cast<std::size_t>(n - 1)),
                                readDone, garbled, lineEmptyAt);
                // A read that did not fill the buffer took all there was when it began.
                if (static_cast<std::size_t>(n) < buffer.size()) {
                    lineEmptyAt = readStarted;
                }
            }
        }

        const std::lock_guard lock(mutex_);
        auto now = Clock::now();
        if (!late) {
            camera_.advance(now);
        }
        // Whatever output may leave now.
        auto pending = camera_.pendingOutput();
        if (!pending.empty() && !outputBlocked) {
            std::size_t count = pending.size();
            if (camera_.faults().pace) {
                pacer.begin(now, camera_.state().baud);
                count = std::min(count, pacer.allowed(now));
            } else {
                pacer.end();
            }
            // Bytes the line loses take their time but never arrive.
            const auto arriving =
                count > 0 ? camera_.lineOutput(count, lineBytes) : std::span<const std::uint8_t>{};
            if (count > 0 && arriving.empty()) {
                pacer.sent(count);
                camera_.consumeOutput(count, now);
            } else if (count > 0) {
                const ssize_t n = ::write(master, arriving.data(), arriving.size());
                if (n > 0) {
                    now = Clock::now();
                    const std::size_t gone = camera_.outputFor(static_cast<std::size_t>(n), count);
                    pacer.sent(gone);
                    camera_.consumeOutput(gone, now);
                } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    outputBlocked = true;
                } else if (n < 0 && errno != EINTR) {
                    // Retrying at once would spin as long as the error lasts.
                    writeFailed = true;
                    if (options_.log) {
                        options_.log(std::string("   write failed: ") + std::strerror(errno));
                    }
                }
            }
            pending = camera_.pendingOutput();
        }
        if (camera_.hangUpRequested() && hangUp.readByFarEnd(pty_.slave.get(), now)) {
            closeLine();
            if (options_.log) {
                options_.log("   line closed (hang-up)");
            }
            return;
        }

        // The next round: with nothing to do, only a strict camera or unannounced speed changes
        // need a look now and then.
        if (options_.camera.strict) {
            wakeAt = now + kStrictLook;
        } else if (!lastLook.changesAnnounced) {
            wakeAt = now + kSpeedLook;
        } else {
            wakeAt = kNoDeadline;
        }
        if (late) {
            wakeAt = now;
        }
        if (pending.empty()) {
            pacer.end();
        } else if (camera_.faults().pace && !outputBlocked) {
            // Trickle in slices, but wake no later than the last pending byte's deadline, so a
            // slice never delays the end of a block.
            wakeAt = std::min({wakeAt, std::max(pacer.nextDeadline(), now + kPaceSlice),
                               pacer.deadlineAfter(pending.size())});
        } else if (!outputBlocked && !writeFailed) {
            wakeAt = now;  // a short write: try the rest at once
        }
        writeFailed = false;
        if (camera_.hangUpRequested()) {
            wakeAt = std::min(wakeAt, now + std::chrono::milliseconds(1));
        }
        if (const auto deadline = camera_.nextDeadline()) {
            wakeAt = std::min(wakeAt, *deadline);
        }
    }
}

}  // namespace nocta::camsim
