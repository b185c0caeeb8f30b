/*
 * One thread per line owns the serial session and does everything on it in turn: polls, requests,
 * scan steps and picture checks. Other threads hand in work through submit(), which queues it in
 * the scheduler and wakes the thread; run() then asks the scheduler for one step at a time, and a
 * request's result goes back through its done callback. Each pass first serves the share port, and
 * the line's own exchanges start only while its client leaves the line free. What a readback shows
 * goes to the board, which keeps the last known state, and changes go to the journal. session_
 * exists only while run() does, and mutex_ guards the stop flag and the wake-up counter that the
 * waiting thread watches.
 */
#include "service/line_worker.h"

#include "capture/frame_image.h"
#include "config/profile_json.h"
#include "config/settings_json.h"
#include "link/link_factory.h"
#include "protocol/command_codes.h"
#include "session/bus_scan.h"
#include "session/camera_reply.h"
#include "session/exchange_times.h"
#include "session/frame_rows.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <cstdio>

namespace nocta {

namespace {

// The longest a line's thread sleeps between looks at its port's events, its requests and stop.
constexpr std::chrono::milliseconds kEventSlice{100};
// A silent scan address costs the request, the scan's read time-out and its nine bytes' 2 ms.
constexpr int kScanReadTimeoutMs = 100;
// A pause between a request's bytes as it really lasts: more than kBytePauseMs on a millisecond
// clock, about a tenth more on average.
constexpr double kPauseTakesMs = kBytePauseMs * 1.1;

// Keeps fractions of a millisecond down to the clock's own tick; the cast is needed because a
// floating-point duration does not convert to whole ticks by itself.
LineScheduler::Clock::duration ms(double v) {
    return std::chrono::duration_cast<LineScheduler::Clock::duration>(
        std::chrono::duration<double, std::milli>(v));
}

// The least a readback can take: its request's pauses.
LineScheduler::Clock::duration leastPoll(const LineConfig& c) {
    // Uses the nominal pause, not the longer kPauseTakesMs, since this is a lower bound and not an
    // estimate.
    return std::chrono::milliseconds(kBytePauseMs * requestHeaderPauses(c.addressed));
}

}  // namespace

// The initializers after the first read config_, not the parameter, which has been moved from by
// then. The board and the journal are not owned and must outlive the worker. No port is opened
// here; run() does that.
LineWorker::LineWorker(LineConfig config, StatusBoard& board, std::function<QString(int)> nameOf,
                       std::unique_ptr<SharePort> share, QString stateDirectory, Journal* journal)
    : config_(std::move(config)),
      board_(board),
      nameOf_(std::move(nameOf)),
      scheduler_(config_.name, std::chrono::seconds(config_.pollSeconds), leastPoll(config_)),
      store_(std::move(stateDirectory), config_.name, config_.pictureKeep,
             [this](const QString& text) { say(text); }),
      journal_(journal) {
    speed_ = config_.speed;
    LineStatus line;
    line.name = config_.name;
    line.device = config_.device;
    line.speed = config_.speed;
    line.pollSeconds = config_.pollSeconds;
    line.scan = config_.scan;
    line.pictureSeconds = config_.pictureSeconds;
    if (config_.shareAddress) {
        // An IPv6 address contains colons itself, so brackets keep the port's colon apart.
        const QString host = config_.shareAddress->protocol() == QAbstractSocket::IPv6Protocol
                                 ? QStringLiteral("[%1]").arg(config_.shareAddress->toString())
                                 : config_.shareAddress->toString();
        line.share = QStringLiteral("%1:%2").arg(host).arg(config_.sharePort);
    }
    board_.setLine(line);
    cameras_ = config_.cameras;
    board_.setCameras(config_.name, cameras_, nameOf_, config_.profile.has_value());
    // Until the line has measured its own: a readback's pauses, its request and reply bytes.
    const double readback = kPauseTakesMs * requestHeaderPauses(config_.addressed) +
                            lineTimeMs(6 + cmd::settingsReplySize, config_.speed) + 5;
    scheduler_.seed(JobKind::Poll, ms(readback));
    scheduler_.seed(JobKind::Readback, ms(readback));
    scheduler_.seed(JobKind::Command, ms(kPauseTakesMs * 6));
    // 6 * 12 is 72 pauses on top of a readback, each counted at its real length.
    scheduler_.seed(JobKind::Settings, ms(readback + kPauseTakesMs * 6 * 12));
    // Comes to a readback plus 118 ms: the time-out's 100 and 18 for nine bytes at 2 ms.
    scheduler_.seed(JobKind::ScanStep, ms(readback + kScanReadTimeoutMs + 2 * 9));
    if (share) {
        makeShare(std::move(share));
    }
}

// The thread uses the members until run() returns, so it must have ended before they are
// destroyed. stop() only asks; wait() is what holds the destructor back.
LineWorker::~LineWorker() {
    stop();
    wait();
}

// Short jobs go by the scheduler's own figure. Frames and pictures are worked out from their size
// instead, because their length depends on the row count, the current speed and the camera's
// settings.
LineWorker::Clock::duration LineWorker::expected(JobKind kind, int address) const {
    if (kind != JobKind::Frame && kind != JobKind::Picture) {
        return scheduler_.expectedLength(kind);
    }
    // The blocks and their answers at the cameras' speed, and the start byte's wait, which
    // grows with the night fields the camera gathers first.
    const auto known = board_.camera(config_.name, address);
    // A camera whose settings are not known yet counts as 0 fields.
    const int fields = known && known->settings ? known->settings->fields.position : 0;
    const int rows = kind == JobKind::Picture ? config_.pictureRows : kFrameHeight;
    const int blocks = lineTimeMs(std::int64_t{blocksForRows(rows)} * (kBlockBytes + 1), speed_);
    // The clamp keeps an odd value in the settings from distorting the estimate: a position of 15
    // counts as 12, a negative one as 0.
    return ms(blocks + frameStartReadConstantMs(std::clamp(fields, 0, 12)) +
              kPauseTakesMs * requestHeaderPauses(config_.addressed));
}

// Called from other threads. An answer returned here is a refusal and the job is not queued;
// nothing returned means it was taken, and its answer comes later through job.done.
std::optional<ApiAnswer> LineWorker::submit(LineJob job) {
    if (stopping()) {
        return errorAnswer(503, QStringLiteral("the service is stopping"));
    }
    // The same instant serves the share check and the admission, so both judge the job by one
    // time.
    const auto now = Clock::now();
    // Spares a frame a wait it would lose anyway. runRequest() checks again, as a client may
    // become active while the job is queued.
    if (job.kind == JobKind::Frame &&
        Clock::time_point(Clock::duration(clientActiveUntil_.load())) > now) {
        return busyAnswer(QStringLiteral("a client of the share port uses line %1; a frame waits "
                                         "until it has been quiet for %2 s")
                              .arg(config_.name)
                              .arg(kLongJobHold.count()),
                          static_cast<int>(kLongJobHold.count()));
    }
    if (auto refused = scheduler_.admit(std::move(job), now)) {
        return refused;
    }
    {
        const std::lock_guard lock(mutex_);
        // The counter, not the notification, is what the waiting thread tests, so a spurious
        // wake-up is told from a new request.
        ++wakeups_;
    }
    wake_.notify_all();
    return std::nullopt;
}

// Each job gets exactly one answer through done. A caller that has left comes first, whatever the
// reason; then a given reason, used when the service stops; an empty reason means the job waited
// too long, and the scheduler words the refusal.
void LineWorker::refuse(std::vector<LineJob> jobs, const QString& why) {
    const auto now = Clock::now();
    for (LineJob& job : jobs) {
        if (job.abandoned && job.abandoned()) {
            countTransaction(jobKindName(job.kind), "abandoned");
            job.done(errorAnswer(503, QStringLiteral("the client left")));
        } else if (!why.isEmpty()) {
            job.done(errorAnswer(503, why));
        } else {
            countTransaction(jobKindName(job.kind), "refused");
            job.done(scheduler_.refusal(job, now));
        }
    }
}

void LineWorker::expire() {
    refuse(scheduler_.expired(Clock::now()), {});
}

// Sets the flag and returns without waiting; the exchange under way is finished first. Calling it
// twice does no harm, which the destructor relies on.
void LineWorker::stop() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex so that the change cannot slip in between the waiting thread's test
        // and its sleep.
        stop_ = true;
    }
    wake_.notify_all();
}

bool LineWorker::stopping() const {
    const std::lock_guard lock(mutex_);
    return stop_;
}

// open_ is what the worker last noted, linkOpen() what the link says now; the two differ between a
// port's loss and the next checkPort(). session_ is null before and after run().
bool LineWorker::lineOpen() const {
    return open_ && session_ && session_->linkOpen();
}

Addressing LineWorker::addressing(int address) const {
    return {config_.addressed, static_cast<std::uint8_t>(address)};
}

void LineWorker::record(JournalEntry entry) {
    // Filled in here, so callers leave the line out of their entries.
    entry.line = config_.name;
    if (journal_ != nullptr) {
        journal_->add(std::move(entry));
    }
}

void LineWorker::expectChange(int address, const QString& who) {
    // Until the next polls have seen the camera.
    changers_[address] = {who, Clock::now() + std::chrono::seconds(2 * config_.pollSeconds + 5)};
}

void LineWorker::say(const QString& text) const {
    std::fprintf(stderr, "noctad: line %s: %s\n", config_.name.toUtf8().constData(),
                 text.toUtf8().constData());
    std::fflush(stderr);
}

void LineWorker::setBusy(const QString& reason) {
    board_.updateLine(config_.name, [&reason](LineStatus& l) { l.busy = reason; });
}

void LineWorker::run() {
    // Made on the line's own thread, which also closes and destroys it at the end of run().
    session_ = std::make_unique<LineSession>([] { return createSerialLink(fixedPortNames({})); });
    session_->RS485Mode = config_.rs485 ? 1 : 0;
    scheduler_.setCameras(cameras_.size(), Clock::now());
    if (config_.pictureSeconds > 0) {
        // The first round of checks once the polls have seen the cameras.
        scheduler_.setCheckPeriod(std::chrono::seconds(config_.pictureSeconds),
                                  Clock::now() + std::chrono::seconds(2 * config_.pollSeconds));
    }
    loadPictures();
    nextOpen_ = Clock::now();
    while (!stopping()) {
        QCoreApplication::processEvents();
        // Done on every pass, also with the port closed, so that queued requests are refused in
        // time instead of waiting for the port to return.
        expire();
        // Comes before the test for an open port, so the share's client is served and the board
        // kept right while the line is down.
        const bool free = shareLineFree();
        const auto now = Clock::now();
        if (!open_) {
            if (now >= nextOpen_) {
                tryOpen();
            } else {
                waitUntil(nextOpen_);
            }
            continue;
        }
        // Only tells the scheduler; nothing is sent yet, so this may come before the test for a
        // free line. cameras_ stays as it is until the scan is complete.
        if (config_.scan && !scheduler_.scanning() && now >= nextScan_) {
            found_.clear();
            scheduler_.startScan(config_.scanAddresses.from, config_.scanAddresses.to);
        }
        if (!free) {
            const auto due = scheduler_.nextPollDue();
            // Counts a held-up poll once, although this branch runs about every millisecond;
            // runPoll() clears the mark for the next one.
            if (due && *due <= now && !pollDelayCounted_) {
                pollDelayCounted_ = true;
                board_.updateLine(config_.name, [](LineStatus& l) { l.pollsDelayed += 1; });
            }
            waitUntil(now + std::chrono::milliseconds(1));
            continue;
        }
        // One step per pass, so stop, expired requests and the share are looked at between any two
        // exchanges.
        std::visit(
            [this](auto&& next) {
                using T = std::decay_t<decltype(next)>;
                if constexpr (std::is_same_v<T, LineScheduler::Poll>) {
                    runPoll(next.camera);
                } else if constexpr (std::is_same_v<T, LineScheduler::Request>) {
                    runRequest(std::move(next.job));
                } else if constexpr (std::is_same_v<T, LineScheduler::ScanStep>) {
                    runScanStep(next.address);
                } else if constexpr (std::is_same_v<T, LineScheduler::Check>) {
                    runCheck(next.camera);
                } else {
                    // Takes whatever alternative the branches above leave, and needs its until
                    // member; a new kind of step without one will not compile here.
                    waitUntil(next.until);
                }
            },
            scheduler_.next(now, true));
    }
    // Jobs still queued get their answer now, since no later pass will run them.
    refuse(scheduler_.takeAll(), QStringLiteral("the service is stopping"));
    if (share_) {
        // The relay is told before the session closes the link it has been using.
        share_->lineOpen(false);
    }
    session_->close();
    session_.reset();
}

// camera is an index into cameras_, not an address, so the scheduler's count and that list must be
// changed together.
void LineWorker::runPoll(std::size_t camera) {
    shareExchangeStarts();
    const auto start = Clock::now();
    scheduler_.started(JobKind::Poll, scheduler_.expectedLength(JobKind::Poll), start);
    const int address = cameras_[camera];
    // Taken before the readback, which overwrites the board's entry; enforceAfterPoll() needs the
    // state from before.
    const auto before = cameraStatus(address);
    readback(address, "poll");
    // The readback may have found the port gone, and then there is nothing to enforce on.
    if (config_.enforce && lineOpen()) {
        enforceAfterPoll(address, before);
    }
    // Read after the enforcement, so its time counts as part of the poll's length.
    const auto end = Clock::now();
    scheduler_.finished(JobKind::Poll, end - start, end);
    scheduler_.polled(camera, start, end);
    if (const auto seconds = scheduler_.takeCycleSeconds()) {
        board_.updateLine(config_.name, [s = *seconds](LineStatus& l) { l.lastCycleSeconds = s; });
    }
    pollDelayCounted_ = false;
    shareExchangeDone();
}

// Runs the job to its end on this thread. The two early returns lie before shareExchangeStarts()
// and have answered the job already.
void LineWorker::runRequest(LineJob job) {
    if (job.abandoned && job.abandoned()) {
        refuse({std::move(job)}, {});
        return;
    }
    if (job.kind == JobKind::Frame && share_ &&
        share_->clientActiveWithin(Clock::now(), kLongJobHold)) {
        job.done(busyAnswer(QStringLiteral("a client of the share port uses line %1; a frame "
                                           "waits until it has been quiet for %2 s")
                                .arg(config_.name)
                                .arg(kLongJobHold.count()),
                            static_cast<int>(kLongJobHold.count())));
        return;
    }
    shareExchangeStarts();
    const auto start = Clock::now();
    scheduler_.started(job.kind, job.expected, start);
    if (job.kind == JobKind::Frame) {
        setBusy(QStringLiteral("frame"));
    }
    ApiAnswer answer = job.run(*this);
    if (job.kind == JobKind::Frame) {
        setBusy({});
    }
    // Measured before done is called, so the time taken to deliver the answer does not enter the
    // scheduler's figures.
    const auto end = Clock::now();
    scheduler_.finished(job.kind, end - start, end);
    job.done(std::move(answer));
    shareExchangeDone();
}

// Asks a single address and returns to the loop, so a long scan does not keep the share's client
// or stop waiting for more than one step.
void LineWorker::runScanStep(int address) {
    shareExchangeStarts();
    const auto start = Clock::now();
    scheduler_.started(JobKind::ScanStep, scheduler_.expectedLength(JobKind::ScanStep), start);
    const ScanStepResult step =
        askScanAddress(session_->begin(), static_cast<std::uint8_t>(address), kScanReadTimeoutMs);
    const auto end = Clock::now();
    scheduler_.finished(JobKind::ScanStep, end - start, end);
    if (step.end == ScanStepEnd::PortClosed) {
        // Asked again from the start once the port is back.
        scheduler_.abortScan();
        countTransaction("scan", "port_closed");
        nextScan_ = Clock::now();
        checkPort();
    } else {
        if (step.end == ScanStepEnd::Found) {
            found_.push_back(static_cast<std::uint8_t>(address));
        }
        if (scheduler_.takeScanDone()) {
            finishScan();
        }
    }
    shareExchangeDone();
}

// Replaces the whole camera list with what answered: a camera that was silent during this scan
// leaves the list until a later scan finds it. An empty result is valid and leaves no camera to
// poll.
void LineWorker::finishScan() {
    // Counted from the scan's end: a scan longer than the interval leaves room for polls.
    nextScan_ = Clock::now() + std::chrono::seconds(config_.scanSeconds);
    countTransaction("scan", "ok");
    QStringList names;
    for (const std::uint8_t a : found_) {
        names << QString::number(a);
    }
    say(QStringLiteral("scan found cameras: %1")
            .arg(names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1Char(' '))));
    cameras_ = found_;
    // Must follow the change of cameras_, because the scheduler hands back indexes into it.
    scheduler_.setCameras(cameras_.size(), Clock::now());
    board_.setCameras(config_.name, cameras_, nameOf_, config_.profile.has_value());
    loadPictures();
}

// May return well before the given time: at most kEventSlice passes, so run() gets back to its
// events and expired requests. Callers must not take the return to mean that the time has come.
void LineWorker::waitUntil(Clock::time_point when) {
    const auto until = std::min(when, Clock::now() + kEventSlice);
    if (share_) {
        // The client's bytes cannot wait for a request to wake the thread: while a client is
        // on the thread looks at the share (and the line's bytes for it) every slice the relay
        // asks for, and at requests between.
        const Clock::duration slice = share_->clientConnected()
                                          ? Clock::duration(share_->slice())
                                          : Clock::duration(std::chrono::milliseconds(20));
        const auto end = std::min(until, Clock::now() + slice);
        // The pump does the waiting here instead of the condition variable, so a new request or
        // stop is noticed when the slice ends. The max keeps the wait from going negative when the
        // end has just passed.
        share_->pump(open_ ? session_->link() : nullptr,
                     std::chrono::duration_cast<std::chrono::microseconds>(
                         std::max(end - Clock::now(), Clock::duration::zero())));
        return;
    }
    std::unique_lock lock(mutex_);
    const std::uint64_t seen = wakeups_;
    // Reads stop_ directly because the mutex is already held, and stopping() would lock it again.
    wake_.wait_until(lock, until, [this, seen] { return stop_ || wakeups_ != seen; });
}

void LineWorker::tryOpen() {
    const auto now = Clock::now();
    // Opens at speed_ and not the configured speed: a share client may have moved the cameras
    // since, and they would not answer at the old one.
    if (session_->openPort(config_.device, speed_)) {
        open_ = true;
        if (share_) {
            share_->lineOpen(true);
        }
        say(failedOpens_ > 0
                ? QStringLiteral("open on %1 at %2 baud, after %3 failed tries")
                      .arg(config_.device)
                      .arg(speed_.load())
                      .arg(failedOpens_)
                : QStringLiteral("open on %1 at %2 baud").arg(config_.device).arg(speed_.load()));
        failedOpens_ = 0;
        // Forgotten on success, so the next failure is reported even if its reason is the same.
        lastOpenFailure_.clear();
        board_.updateLine(config_.name, [](LineStatus& l) {
            l.open = true;
            l.opens += 1;
        });
        JournalEntry e;
        e.who = QStringLiteral("service");
        e.what = QStringLiteral("line open");
        e.after = speed_.load();
        record(e);
        scheduler_.setCameras(cameras_.size(), now);
        return;
    }
    ++failedOpens_;
    board_.updateLine(config_.name, [](LineStatus& l) { l.openFailures += 1; });
    // 1, 2, 4 ... s, never longer than a poll period: a port that comes back is in use again
    // within one.
    const auto backOff =
        std::min<std::chrono::seconds>(std::chrono::seconds(config_.pollSeconds),
                                       std::chrono::seconds(1LL << std::min(failedOpens_ - 1, 16)));
    // With polls every 30 s the tries that fail are followed by 1, 2, 4, 8 and 16 s, then 30 s
    // each, since 32 would be longer. The shift is capped at 16, so a port gone for days cannot
    // overflow it.
    nextOpen_ = now + backOff;
    QString why = session_->link() != nullptr ? session_->link()->openFailure() : QString();
    if (why.isEmpty()) {
        why = config_.device;
    }
    // Said when it first fails and when the reason changes, not at every try.
    if (why != lastOpenFailure_) {
        lastOpenFailure_ = why;
        JournalEntry e;
        e.who = QStringLiteral("service");
        e.what = QStringLiteral("line open");
        e.result = why;
        record(e);
        say(QStringLiteral("cannot open %1; trying again in %2 s, then at most every %3 s")
                .arg(why)
                .arg(backOff.count())
                .arg(config_.pollSeconds));
    }
}

// Acts on the change from open to closed only, so it can be called after any exchange and a loss
// is handled once.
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
    say(QStringLiteral("%1 went away; reopening after 1, 2, 4 ... %2 s")
            .arg(config_.device)
            .arg(config_.pollSeconds));
    // The loss counts as the first failure and is followed by a 1 s wait; if the next open fails
    // too, the count is 2 and the wait 2 s.
    failedOpens_ = 1;
    lastOpenFailure_ = QStringLiteral("went away");
    JournalEntry lost;
    lost.who = QStringLiteral("service");
    lost.what = QStringLiteral("line lost");
    lost.result = config_.device + QStringLiteral(" went away");
    record(lost);
    nextOpen_ = Clock::now() + std::chrono::seconds(1);
    board_.updateLine(config_.name, [](LineStatus& l) { l.open = false; });
    if (scheduler_.scanning()) {
        scheduler_.abortScan();
        nextScan_ = Clock::now();
    }
    // Polls stop while the port is closed, so nothing else would take these cameras down on the
    // board. Their last settings stay, and a change made in the meantime shows at the first good
    // reply.
    for (const std::uint8_t a : cameras_) {
        auto status = board_.camera(config_.name, a);
        if (status && status->up) {
            status->up = false;
            say(QStringLiteral("camera %1 silent").arg(a));
            board_.setCamera(*status);
        }
    }
}

// The outcome is recorded whatever it is, but settings are returned only when the reply passes as
// a camera's.
std::optional<CameraSettings> LineWorker::readback(int address, const char* kind) {
    const ReadbackResult result = session_->readSettings(addressing(address));
    recordReadback(address, result, kind);
    if (result.settings && isCameraReply(*session_, result)) {
        return result.settings;
    }
    return std::nullopt;
}

void LineWorker::recordReadback(int address, const ReadbackResult& result, const char* kind,
                                const std::optional<QString>& changer) {
    // Compares the text; a plain == on the two pointers would compare their addresses.
    const bool poll = std::string_view(kind) == "poll";
    // Starts from the board's entry, so what this readback does not bring, such as the name and
    // the last settings, is kept.
    CameraStatus status = board_.camera(config_.name, address).value_or(CameraStatus{});
    status.line = config_.name;
    status.address = address;
    if (poll) {
        status.lastPollMs = QDateTime::currentMSecsSinceEpoch();
    }
    if (result.portClosed) {
        countTransaction(kind, "port_closed");
        // A closed port is no evidence about the camera, so up is left alone here. The copy must
        // be written before checkPort(), which marks the cameras down; written after it, the copy
        // would bring the old state back.
        if (poll && board_.camera(config_.name, address)) {
            board_.setCamera(status);
        }
        checkPort();
        return;
    }
    const bool good = result.settings && isCameraReply(*session_, result);
    // Three outcomes: a camera's reply is "ok"; settings that do not pass as one, or a link that
    // is fine without any settings, are "bad_reply"; the rest is "silent".
    const bool garbled =
        !good &&
        (result.settings || (session_->link() != nullptr && session_->link()->status() == lsOK));
    countTransaction(kind, good ? "ok" : garbled ? "bad_reply" : "silent");
    checkPort();
    if (status.name.isEmpty()) {
        status.name = nameOf_(address);
    }
    status.hasProfile = config_.profile.has_value();
    if (config_.profile && status.wanted.isEmpty()) {
        status.wanted = profileSettingsJson(*config_.profile);
    }
    // Both are read before the fields they depend on are changed below.
    const bool wasUp = status.up;
    const bool firstLook = status.lastReplyMs == 0 && !status.settings;
    status.up = good;
    if (good) {
        status.lastReplyMs = QDateTime::currentMSecsSinceEpoch();
        // The first reply has nothing to be compared with, so it makes no settings entry; neither
        // does a readback given no changer.
        if (status.settings && *status.settings != *result.settings && changer) {
            // A change nobody here made is the camera's (changed at it, by another master, by a
            // power cut); one asked for by a command is its sender's.
            QString who = *changer;
            // A name passed in wins, then the sender of a recent command; if neither is there, the
            // camera itself is named.
            if (const auto it = changers_.find(address);
                who.isEmpty() && it != changers_.end() && it->second.second > Clock::now()) {
                who = it->second.first;
            }
            JournalEntry e;
            e.address = address;
            e.who = who.isEmpty() ? QStringLiteral("camera") : who;
            e.what = QStringLiteral("settings");
            const QJsonObject before = settingsJson(*status.settings);
            const QJsonObject after = settingsJson(*result.settings);
            QJsonObject was;
            QJsonObject now;
            // Both sides of the entry get the same keys, those whose values differ: if one of ten
            // settings changed, each holds one key.
            for (auto it = after.begin(); it != after.end(); ++it) {
                if (before.value(it.key()) != it.value()) {
                    was.insert(it.key(), before.value(it.key()));
                    now.insert(it.key(), it.value());
                }
            }
            e.before = was;
            e.after = now;
            record(e);
        }
        status.settings = result.settings;
        if (config_.profile) {
            // Renewed on a good reply only, so a silent camera keeps the differences last seen.
            status.differences = readbackDifferences(*config_.profile, *result.settings);
        }
    }
    // One entry per change of state: a camera silent for ten polls in a row is journaled as down
    // once.
    if (good != wasUp) {
        JournalEntry e;
        e.address = address;
        e.who = QStringLiteral("camera");
        e.what = good ? QStringLiteral("camera up") : QStringLiteral("camera down");
        record(e);
    }
    // Also reports a camera that has not answered since the start, for which up did not change.
    // loggedSilent_ limits that to once: at the second silent poll the address is in the set and
    // nothing is said.
    if (good != wasUp || (firstLook && !good && !loggedSilent_.contains(address))) {
        say(good ? QStringLiteral("camera %1 answers").arg(address)
                 : QStringLiteral("camera %1 silent").arg(address));
        if (!good) {
            loggedSilent_.insert(address);
        }
    }
    board_.setCamera(status);
}

void LineWorker::countTransaction(const char* kind, const char* result) {
    board_.countTransaction(config_.name, kind, result);
}

// Returns a copy, so a state kept by the caller does not change when the board does; nothing is
// returned for a camera the board does not know.
std::optional<CameraStatus> LineWorker::cameraStatus(int address) const {
    return board_.camera(config_.name, address);
}

}  // namespace nocta
