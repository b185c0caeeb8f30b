/*
 * Runs one camera line in its own thread: a loop takes queued requests first, then reopens a
 * closed port, then scans the bus if that is due, then polls the cameras. Other threads reach the
 * loop through submit() and stop(), which share jobs_ and stop_ under mutex_; the port and camera
 * state belongs to the line's thread once that runs. Each poll ends in recordReadback(), which
 * writes the outcome to the status board and the metrics. With a share, every piece of work is
 * bracketed by shareExchangeStarts() and shareExchangeDone(), so the relay knows when the service
 * holds the line.
 */
#include "service/line_worker.h"

#include "link/link_factory.h"
#include "session/bus_scan.h"
#include "session/camera_reply.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <cstdio>

namespace nocta {

namespace {

// Cap on the doubling wait in tryOpen(): the shift there can reach 64 s, which this cuts to 60 s.
constexpr std::chrono::seconds kMaxBackOff{60};
// The longest a line's thread sleeps between looks at its port's events.
constexpr std::chrono::milliseconds kEventSlice{100};
// The least a readback takes: the pauses of more than 10 ms after its request's bytes, five
// with the address prefix and two without.
constexpr int kAddressedReadbackMs = 50;
constexpr int kPlainReadbackMs = 20;

}  // namespace

// Runs on the creating thread, before run(), so the board and the metrics show the line as down
// and list its cameras before the port is first tried. A scanned line may have no cameras yet; its
// first scan fills the list.
LineWorker::LineWorker(LineConfig config, StatusBoard& board, ServiceMetrics& metrics,
                       std::function<QString(int)> nameOf, std::unique_ptr<SharePort> share)
    : config_(std::move(config)), board_(board), metrics_(metrics), nameOf_(std::move(nameOf)) {
    // Set before makeShare(), which passes it on to the relay.
    speed_ = config_.speed;
    LineStatus line;
    line.name = config_.name;
    line.device = config_.device;
    line.speed = config_.speed;
    line.pollSeconds = config_.pollSeconds;
    line.scan = config_.scan;
    if (config_.shareAddress) {
        line.share =
            QStringLiteral("%1:%2").arg(config_.shareAddress->toString()).arg(config_.sharePort);
    }
    board_.setLine(line);
    metrics_.lineUp(config_.name, false);
    cameras_ = config_.cameras;
    // Has to come before the loop below, which dereferences the board's entry for each address.
    board_.setCameras(config_.name, cameras_, nameOf_, config_.profile.has_value());
    for (const std::uint8_t a : cameras_) {
        CameraStatus status = *board_.camera(config_.name, a);
        metrics_.camera(status);
    }
    if (share) {
        makeShare(std::move(share));
    }
}

// The hooks capture `this`, which they can because the worker owns the relay that holds them.
// Through them a client's comings and goings reach the log, the board and the metrics.
void LineWorker::makeShare(std::unique_ptr<SharePort> share) {
    metrics_.clientConnected(config_.name, false);
    ShareRelay::Hooks hooks;
    hooks.connected = [this](const QString& peer) {
        say(QStringLiteral("share client %1 connected").arg(peer));
        board_.setLineClient(config_.name, peer);
        metrics_.clientConnected(config_.name, true);
    };
    hooks.disconnected = [this](double seconds) {
        say(QStringLiteral("share client left after %1 s").arg(seconds, 0, 'f', 1));
        board_.setLineClient(config_.name, {});
        metrics_.clientConnected(config_.name, false);
        metrics_.clientHeld(config_.name, seconds);
    };
    hooks.speedChanged = [this](std::int32_t baud) {
        say(QStringLiteral("share client moved the cameras to %1 baud; the polls follow")
                .arg(baud));
        // tryOpen() opens with speed_, so a port that is lost and comes back is opened at the
        // speed the client chose, not at the configured one.
        speed_ = baud;
        board_.setLineSpeed(config_.name, baud);
    };
    hooks.speedRestored = [this](std::int32_t clientBaud, std::int32_t baud) {
        say(QStringLiteral("share client left the line at %1 baud, where no camera answered; "
                           "back to %2 baud")
                .arg(clientBaud)
                .arg(baud));
    };
    share_ = std::make_unique<ShareRelay>(std::move(share), config_.shareQuietMs, config_.rs485,
                                          speed_, std::move(hooks));
}

// The thread uses the members until run() returns, so it must end before they are destroyed.
// stop() only asks; wait() blocks until the work under way is finished and the queue is drained.
LineWorker::~LineWorker() {
    stop();
    wait();
}

// stop_ is tested and the queue changed under one lock, so a job is either queued before stop(),
// to be run or drained by the thread, or refused here.
void LineWorker::submit(Job job, Done done, bool longJob) {
    {
        const std::lock_guard lock(mutex_);
        if (!stop_) {
            jobs_.push_back({std::move(job), std::move(done), longJob});
            wake_.notify_all();
            return;
        }
    }
    // Reached only after stop(). The lock is released by now, so `done` may call back into the
    // worker; it runs on the caller's thread here, not on the line's.
    done(errorAnswer(503, QStringLiteral("the service is stopping")));
}

// Interrupts nothing by itself: run() sees the flag at its next turn, and a scan through its
// stopRequested hook. The notify ends a wait on wake_; with a share, waitUntil() comes back after
// a slice instead.
void LineWorker::stop() {
    const std::lock_guard lock(mutex_);
    stop_ = true;
    wake_.notify_all();
}

bool LineWorker::stopping() const {
    const std::lock_guard lock(mutex_);
    return stop_;
}

// open_ is what the worker last noted, linkOpen() what the session reports now. They differ from
// the moment a port goes away until checkPort() notices. session_ is null before run() makes it
// and after it ends.
bool LineWorker::lineOpen() const {
    return open_ && session_ && session_->linkOpen();
}

Addressing LineWorker::addressing(int address) const {
    return {config_.addressed, static_cast<std::uint8_t>(address)};
}

void LineWorker::say(const QString& text) const {
    std::fprintf(stderr, "noctad: line %s: %s\n", config_.name.toUtf8().constData(),
                 text.toUtf8().constData());
    std::fflush(stderr);
}

// Each branch that did some work goes back to the top, so stop_ and the queue are looked at again
// before the next poll or scan.
void LineWorker::run() {
    // Made and reset inside run(), so the session is created, used and destroyed on the line's
    // thread.
    session_ = std::make_unique<LineSession>([] { return createSerialLink(fixedPortNames({})); });
    session_->RS485Mode = config_.rs485 ? 1 : 0;
    due_.assign(cameras_.size(), Clock::now());
    nextOpen_ = Clock::now();
    while (!stopping()) {
        // run() does not call exec(), so this thread's pending Qt events are handled here, once a
        // turn.
        QCoreApplication::processEvents();
        const bool free = shareLineFree();
        const bool longAllowed = !share_ || !share_->clientActiveWithin(Clock::now(), kLongJobHold);
        // Jobs are taken even while the port is closed, so a request need not wait for the port to
        // come back; the job can ask lineOpen().
        if (auto pending = free ? takeJob(longAllowed) : std::nullopt) {
            shareExchangeStarts();
            ApiAnswer answer = pending->job(*this);
            pending->done(std::move(answer));
            shareExchangeDone();
            continue;
        }
        if (!open_) {
            if (Clock::now() >= nextOpen_) {
                tryOpen();
                continue;
            }
            waitUntil(nextOpen_);
            continue;
        }
        // nextScan_ starts at the clock's epoch, so the first scan comes as soon as the port is
        // open and the line free. Tested before the polls, so cameras that are due do not put a
        // scan off.
        if (free && config_.scan && Clock::now() >= nextScan_) {
            shareExchangeStarts();
            runScan();
            shareExchangeDone();
            continue;
        }
        if (!cameras_.empty()) {
            const Clock::time_point next = nextPoll();
            if (next <= Clock::now()) {
                if (free) {
                    shareExchangeStarts();
                    pollNext();
                    shareExchangeDone();
                    pollDelayCounted_ = false;
                    continue;
                }
                // Reached only with a share, as `free` is always true without one. A poll held up
                // by the client counts once, however many 1 ms turns it waits; the flag clears
                // when a poll has run.
                if (!pollDelayCounted_) {
                    pollDelayCounted_ = true;
                    metrics_.pollDelayed(config_.name);
                }
                waitUntil(Clock::now() + std::chrono::milliseconds(1));
                continue;
            }
            waitUntil(next);
        } else {
            // With no camera to poll, the line sleeps towards its next scan. waitUntil() returns
            // much sooner than that, so requests are still picked up.
            waitUntil(config_.scan ? nextScan_ : Clock::now() + std::chrono::seconds(1));
        }
    }
    drainJobs();
    session_->close();
    session_.reset();
}

// Takes the oldest job allowed now and leaves the others in order: from long, short, long with
// longAllowed false it takes the second. Once stop_ is set it takes none, and the rest is left to
// drainJobs().
std::optional<LineWorker::Pending> LineWorker::takeJob(bool longAllowed) {
    const std::lock_guard lock(mutex_);
    if (stop_) {
        return std::nullopt;
    }
    // A long request held back for a share client lets the short ones behind it go first.
    const auto it = std::find_if(jobs_.begin(), jobs_.end(), [longAllowed](const Pending& p) {
        return longAllowed || !p.longJob;
    });
    if (it == jobs_.end()) {
        return std::nullopt;
    }
    Pending p = std::move(*it);
    jobs_.erase(it);
    return p;
}

// Not a plain query: each call with a share also pumps the relay. run() therefore calls it once a
// turn and keeps the answer.
bool LineWorker::shareLineFree() {
    if (!share_) {
        return true;
    }
    share_->pump(open_ ? session_->link() : nullptr, {});
    return share_->lineFree(Clock::now());
}

void LineWorker::shareExchangeStarts() {
    if (share_) {
        share_->serviceExchangeStarts(open_ ? session_->link() : nullptr);
    }
}

void LineWorker::shareExchangeDone() {
    if (share_) {
        share_->serviceExchangeDone(open_ ? session_->link() : nullptr);
    }
}

// Runs after stop_ is set, when submit() adds nothing more, so one pass answers all that is left.
// The queue is swapped out under the lock and answered without it, so a `done` that takes mutex_
// does not deadlock.
void LineWorker::drainJobs() {
    std::deque<Pending> left;
    {
        const std::lock_guard lock(mutex_);
        left.swap(jobs_);
    }
    for (Pending& p : left) {
        p.done(errorAnswer(503, QStringLiteral("the service is stopping")));
    }
}

// May return well before `when`. The callers in run() loop and work out the time again, so an
// early return costs only a turn.
void LineWorker::waitUntil(Clock::time_point when) {
    if (share_) {
        // The client's bytes cannot wait for a request to wake the thread: while a client is
        // on the thread looks at the share (and the line's bytes for it) every slice the relay
        // asks for, and at requests between.
        const Clock::duration slice = share_->clientConnected()
                                          ? Clock::duration(share_->slice())
                                          : Clock::duration(std::chrono::milliseconds(20));
        // With no client and `when` 5 s away, this waits 20 ms. If `when` has passed already, the
        // clamp below gives zero rather than a negative wait.
        const auto until = std::min(when, Clock::now() + slice);
        share_->pump(open_ ? session_->link() : nullptr,
                     std::chrono::duration_cast<std::chrono::microseconds>(
                         std::max(until - Clock::now(), Clock::duration::zero())));
        return;
    }
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping, so a job queued since takeJob() is not missed. The
    // 100 ms cap brings run() back to processEvents() on an idle line too.
    wake_.wait_until(lock, std::min(when, Clock::now() + kEventSlice),
                     [this] { return stop_ || !jobs_.empty(); });
}

void LineWorker::tryOpen() {
    if (session_->openPort(config_.device, speed_)) {
        open_ = true;
        if (share_) {
            share_->lineOpen(true);
        }
        say(failedOpens_ > 0
                ? QStringLiteral("open on %1 at %2 baud, after %3 failed tries")
                      .arg(config_.device)
                      .arg(speed_)
                      .arg(failedOpens_)
                : QStringLiteral("open on %1 at %2 baud").arg(config_.device).arg(speed_));
        failedOpens_ = 0;
        board_.setLineOpen(config_.name, true);
        metrics_.lineUp(config_.name, true);
        // All cameras are due at once and the round starts again at the first. Dropping
        // cycleStart_ keeps a cycle cut in two by the outage from being reported as a very long
        // one.
        std::fill(due_.begin(), due_.end(), Clock::now());
        cycleStart_.reset();
        nextCamera_ = 0;
        return;
    }
    // Logged for the first failure only, so a port that stays away does not fill the log.
    if (failedOpens_ == 0) {
        say(QStringLiteral("cannot open %1; trying again after 1, 2, 4 ... 60 s")
                .arg(config_.device));
    }
    ++failedOpens_;
    // failedOpens_ was raised just above, so failures 1, 2 and 3 wait 1, 2 and 4 s, the sixth 32
    // s, and from the seventh on 64 is cut to 60. The inner min() also keeps the shift in range
    // however long the port is away.
    const auto backOff = std::min<std::chrono::seconds>(
        kMaxBackOff, std::chrono::seconds(1LL << std::min(failedOpens_ - 1, 6)));
    nextOpen_ = Clock::now() + backOff;
}

// lineLost() clears open_, so repeated calls after one loss report it once.
void LineWorker::checkPort() {
    if (open_ && !session_->linkOpen()) {
        lineLost();
    }
}

void LineWorker::lineLost() {
    open_ = false;
    if (share_) {
        share_->lineOpen(false);
    }
    say(QStringLiteral("%1 went away; reopening after 1, 2, 4 ... 60 s").arg(config_.device));
    // The loss counts as the first failure: the wait is 1 s now and, if that try fails, tryOpen()
    // raises the count to 2 and waits 2 s. A count above 0 also keeps tryOpen() from logging the
    // port again.
    failedOpens_ = 1;
    nextOpen_ = Clock::now() + std::chrono::seconds(1);
    board_.setLineOpen(config_.name, false);
    metrics_.lineUp(config_.name, false);
    // Polls stop while the port is closed and could not notice the silence, so cameras that were
    // up are marked down here. Those already down are not logged again.
    for (const std::uint8_t a : cameras_) {
        auto status = board_.camera(config_.name, a);
        if (status && status->up) {
            status->up = false;
            say(QStringLiteral("camera %1 silent").arg(a));
            board_.setCamera(*status);
            metrics_.camera(*status);
        }
    }
}

// Needs at least one camera, since the minimum of an empty due_ cannot be dereferenced; run()
// checks that first.
LineWorker::Clock::time_point LineWorker::nextPoll() const {
    const Clock::time_point first = *std::min_element(due_.begin(), due_.end());
    if (nextCamera_ != 0) {
        return first;
    }
    // A cycle starts late enough that each camera is due by the time the cycle reaches it,
    // counting each readback before it at its least: its polls then go back to back. Started
    // as soon as the first camera is due, a cycle would wait at any camera whose poll in the
    // cycle before came a little later, and such waits would add up cycle after cycle.
    const auto least =
        std::chrono::milliseconds(config_.addressed ? kAddressedReadbackMs : kPlainReadbackMs);
    Clock::time_point start = first;
    // With 50 ms a readback and due times of 1000, 1080 and 1090 ms, the candidates are 1000, 1030
    // and 990. The cycle starts at 1030, reaches the second camera at 1080, just as it is due, and
    // the third at 1130.
    for (std::size_t i = 0; i < due_.size(); ++i) {
        start = std::max(start, due_[i] - least * static_cast<int>(i));
    }
    return start;
}

// Polls one camera and returns, so run() can serve requests between two cameras of a cycle.
void LineWorker::pollNext() {
    const std::size_t n = cameras_.size();
    // Round robin from the camera after the last one polled: the first that is due.
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (nextCamera_ + k) % n;
        if (due_[i] > Clock::now()) {
            continue;
        }
        const Clock::time_point start = Clock::now();
        if (i == 0) {
            cycleStart_ = start;
        }
        // Counted from the poll's start and set before the readback, so a slow or silent camera
        // does not stretch its own interval, and the round moves on past it.
        due_[i] = start + std::chrono::seconds(config_.pollSeconds);
        nextCamera_ = (i + 1) % n;
        readback(cameras_[i], "poll");
        // With a single camera, i is both 0 and n - 1, and the cycle is that one readback.
        if (i == n - 1 && cycleStart_) {
            const double seconds =
                std::chrono::duration<double>(Clock::now() - *cycleStart_).count();
            board_.setCycle(config_.name, seconds);
            metrics_.pollCycle(config_.name, seconds);
            cycleStart_.reset();
        }
        return;
    }
}

std::optional<CameraSettings> LineWorker::readback(int address, const char* kind) {
    const ReadbackResult result = session_->readSettings(addressing(address));
    recordReadback(address, result, kind);
    if (result.settings && isCameraReply(*session_, result)) {
        return result.settings;
    }
    return std::nullopt;
}

void LineWorker::recordReadback(int address, const ReadbackResult& result, const char* kind) {
    // A closed port tells nothing about this camera, so no reply is judged; checkPort() marks the
    // line's cameras down through lineLost().
    if (result.portClosed) {
        countTransaction(kind, "port_closed");
        checkPort();
        return;
    }
    const bool good = result.settings && isCameraReply(*session_, result);
    // Settings that fail the check, or none at all although the link's status is lsOK, count as a
    // bad reply; what remains is silence.
    const bool garbled =
        !good &&
        (result.settings || (session_->link() != nullptr && session_->link()->status() == lsOK));
    countTransaction(kind, good ? "ok" : garbled ? "bad_reply" : "silent");
    checkPort();
    // Read after checkPort(), because lineLost() may just have marked this camera down on the
    // board; an earlier copy would log its silence twice.
    CameraStatus status = board_.camera(config_.name, address).value_or(CameraStatus{});
    status.line = config_.name;
    status.address = address;
    if (status.name.isEmpty()) {
        status.name = nameOf_(address);
    }
    status.hasProfile = config_.profile.has_value();
    const bool wasUp = status.up;
    const bool firstLook = status.lastReplyMs == 0 && !status.settings;
    status.up = good;
    // When the camera is silent, the settings and time of its last good reply stay in the status.
    if (good) {
        status.lastReplyMs = QDateTime::currentMSecsSinceEpoch();
        status.settings = result.settings;
        if (config_.profile) {
            status.differences = readbackDifferences(*config_.profile, *result.settings);
        }
    }
    // Logs changes only. A camera that has never answered was not up before, so its first silence
    // is no change; it is logged once, and loggedSilent_ keeps later polls quiet.
    if (good != wasUp || (firstLook && !good && !loggedSilent_.contains(address))) {
        say(good ? QStringLiteral("camera %1 answers").arg(address)
                 : QStringLiteral("camera %1 silent").arg(address));
        if (!good) {
            loggedSilent_.insert(address);
        }
    }
    board_.setCamera(status);
    metrics_.camera(status);
}

void LineWorker::countTransaction(const char* kind, const char* result) {
    metrics_.transaction(config_.name, kind, result);
}

std::optional<CameraStatus> LineWorker::cameraStatus(int address) const {
    return board_.camera(config_.name, address);
}

void LineWorker::runScan() {
    ScanHooks hooks;
    hooks.pump = [] { QCoreApplication::processEvents(); };
    hooks.stopRequested = [this] { return stopping(); };
    const ScanOutcome outcome = runBusScan(*session_, ScanRange{}, hooks);
    // Counted from the scan's end: a scan longer than the interval leaves room for polls.
    nextScan_ = Clock::now() + std::chrono::seconds(config_.scanSeconds);
    countTransaction("scan", outcome.end == ScanEnd::Complete ? "ok" : "port_closed");
    if (outcome.end != ScanEnd::Complete) {
        // An unfinished scan proves no camera absent, so the list stays as it was and the scan is
        // due again at once; after a lost port that means right after the reopening.
        nextScan_ = Clock::now();
        checkPort();
        return;
    }
    std::vector<std::uint8_t> found;
    QStringList names;
    for (const FoundCamera& c : outcome.found) {
        found.push_back(c.address);
        names << QString::number(c.address);
    }
    say(QStringLiteral("scan found cameras: %1")
            .arg(names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1Char(' '))));
    // Compares with the old list, so it must run before cameras_ is replaced; otherwise the
    // metrics would keep cameras that are gone.
    for (const std::uint8_t a : cameras_) {
        if (std::find(found.begin(), found.end(), a) == found.end()) {
            metrics_.forgetCamera(config_.name, a);
        }
    }
    cameras_ = found;
    // due_ matches cameras_ index by index and nextCamera_ points into both, so the three change
    // together.
    due_.assign(cameras_.size(), Clock::now());
    nextCamera_ = 0;
    board_.setCameras(config_.name, cameras_, nameOf_, config_.profile.has_value());
}

}  // namespace nocta
