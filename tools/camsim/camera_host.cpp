#include "camsim/camera_host.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

namespace nocta::camsim {

namespace {

using std::chrono::nanoseconds;

// The far end's speed is looked at only when bytes arrive and when the camera is about to send.
// A look this old or older says nothing about the bytes that arrive after it: the far end may
// have changed its speed since. It outlasts the panel's 10 ms pause between request bytes, so
// that the last byte sent before a speed change is judged by the look at the byte before it.
constexpr auto kSpeedLookValid = std::chrono::milliseconds(100);
// A wake-up this much later than asked for means the thread was starved.
constexpr auto kLateWake = std::chrono::milliseconds(50);
// Paced output trickles out in slices at least this far apart; the last pending byte leaves
// exactly at its own deadline, so a slice never delays the end of a block.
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
    bool inBurst() const { return burst_; }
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

// The far end's speed as last looked at, and when.
struct SpeedLook {
    int baud = 0;
    Clock::time_point at{};

    void take(int master) {
        baud = camsim::lineBaud(master);
        at = Clock::now();
    }
    bool saw(int cameraBaud, Clock::time_point now) const {
        return baud == cameraBaud && now - at < kSpeedLookValid;
    }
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
    {
        const std::lock_guard lock(mutex_);
        pty_ = std::move(*pty);
        linkPath_ = options_.linkPath;
    }
    wakeFd_ = std::move(wakeFd);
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
    // Paced bytes leave at deadlines microseconds apart: ask the kernel not to round wake-ups
    // up by the default 50 us slack.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    const int master = pty_.master.get();
    Pacer pacer;
    HangUpWait hangUp;
    bool outputBlocked = false;
    SpeedLook lookBefore;
    lookBefore.take(master);
    bool writeFailed = false;  // the last write failed other than for a full queue
    std::array<std::uint8_t, 4096> buffer{};
    // Nothing to wait for but the line and the wake descriptor: sleep until one of them stirs.
    std::optional<Clock::time_point> wakeAt;

    while (!stop.stop_requested()) {
        std::array<pollfd, 2> fds{{
            {master, static_cast<short>(POLLIN | (outputBlocked ? POLLOUT : 0)), 0},
            {wakeFd_.get(), POLLIN, 0},
        }};
        timespec timeout{};
        if (wakeAt) {
            timeout = toTimespec(*wakeAt - Clock::now());
        }
        if (::ppoll(fds.data(), fds.size(), wakeAt ? &timeout : nullptr, nullptr) < 0 &&
            errno != EINTR) {
            fail(std::string("waiting for the line failed: ") + std::strerror(errno));
            return;
        }
        // Woken long after the time asked for, this thread was starved: what waits in the pty
        // arrived in time, so it is read before any time-out is judged, on the next round.
        const bool late = wakeAt && Clock::now() - *wakeAt > kLateWake;
        if ((fds[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto n = ::read(wakeFd_.get(), &count, sizeof count);
        }
        if ((fds[0].revents & POLLOUT) != 0) {
            outputBlocked = false;
        }

        // A byte counts as sent at the camera's speed when the far end ran at it either at the
        // last recent look before the byte arrived or right after: the panel may change speed
        // the moment its last byte at the old speed has gone.
        if ((fds[0].revents & POLLIN) != 0) {
            SpeedLook lookNow;
            lookNow.take(master);
            for (;;) {
                const ssize_t n = ::read(master, buffer.data(), buffer.size());
                if (n <= 0) {
                    break;
                }
                const std::lock_guard lock(mutex_);
                const int cameraBaud = camera_.state().baud;
                const auto t = Clock::now();
                camera_.receive(std::span(buffer.data(), static_cast<std::size_t>(n)), t,
                                !lookBefore.saw(cameraBaud, t) && lookNow.baud != cameraBaud);
            }
            lookBefore = lookNow;
        }

        const std::lock_guard lock(mutex_);
        auto now = Clock::now();
        if (!late) {
            camera_.advance(now);
        }
        // Whatever output may leave now.
        auto pending = camera_.pendingOutput();
        if (!pending.empty() && !outputBlocked) {
            if (!pacer.inBurst()) {
                lookBefore.take(master);  // a reply begins: the far end's speed now
            }
            std::size_t count = pending.size();
            if (camera_.faults().pace) {
                pacer.begin(now, camera_.state().baud);
                count = std::min(count, pacer.allowed(now));
            } else {
                pacer.end();
            }
            if (count > 0) {
                const ssize_t n = ::write(master, pending.data(), count);
                if (n > 0) {
                    now = Clock::now();
                    pacer.sent(static_cast<std::size_t>(n));
                    camera_.consumeOutput(static_cast<std::size_t>(n), now);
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

        // The next round: only when something is due; input and wake-ups end the wait anyway.
        wakeAt.reset();
        const auto wakeBy = [&](Clock::time_point t) {
            wakeAt = wakeAt ? std::min(*wakeAt, t) : t;
        };
        if (late) {
            wakeBy(now);
        }
        if (pending.empty()) {
            pacer.end();
        } else if (camera_.faults().pace && !outputBlocked) {
            // Trickle in slices, but wake no later than the last pending byte's deadline.
            wakeBy(std::min(std::max(pacer.nextDeadline(), now + kPaceSlice),
                            pacer.deadlineAfter(pending.size())));
        } else if (!outputBlocked && !writeFailed) {
            wakeBy(now);  // a short write: try the rest at once
        }
        writeFailed = false;
        if (camera_.hangUpRequested()) {
            wakeBy(now + std::chrono::milliseconds(1));
        }
        if (const auto deadline = camera_.nextDeadline()) {
            wakeBy(*deadline);
        }
    }
}

}  // namespace nocta::camsim
