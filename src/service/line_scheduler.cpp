/*
 * Chooses what one line does next and forecasts whether a request can start in time, from due
 * times per camera, a bounded queue and expected lengths per kind of job. The line's thread asks
 * next(), reports the work through started() and finished(), and sets the camera's next due time
 * through polled() or checked(); until it does, the same camera stays due. admit() reads the same
 * state through estimateStart() to queue a job or refuse it. Public methods take the mutex, which
 * is not recursive, and the private helpers expect it held, so no public method may be called from
 * inside a locked scope.
 */
#include "service/line_scheduler.h"

#include <algorithm>
#include <cmath>

namespace nocta {

namespace {

// Rounds up and never goes below 1, so that a client is not told to come back too early: 2.1 s
// gives 3, while 0.2 s or a time already past gives 1.
int secondsUntil(LineScheduler::Clock::time_point when, LineScheduler::Clock::time_point now) {
    const double s = std::chrono::duration<double>(when - now).count();
    return std::max(1, static_cast<int>(std::ceil(s)));
}

}  // namespace

const char* jobKindName(JobKind kind) {
    switch (kind) {
        case JobKind::Poll:
            return "poll";
        case JobKind::Readback:
            return "readback";
        case JobKind::Settings:
            return "settings";
        case JobKind::Command:
            return "command";
        case JobKind::Frame:
            return "frame";
        case JobKind::ScanStep:
            return "scan";
        case JobKind::Picture:
            return "picture";
        case JobKind::Baseline:
            return "baseline";
    }
    return "?";
}

LineScheduler::LineScheduler(QString line, std::chrono::seconds pollPeriod,
                             Clock::duration leastPoll)
    : line_(std::move(line)), period_(pollPeriod), leastPoll_(leastPoll) {}

// Starts again from camera 0 and drops a half-measured round. Checks wait for firstCheck_ if that
// is still ahead, so setCheckPeriod() may be called before or after this.
void LineScheduler::setCameras(std::size_t count, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    due_.assign(count, now);
    nextCamera_ = 0;
    cycleStart_.reset();
    checkDue_.assign(count, std::max(now, firstCheck_));
    nextCheck_ = 0;
}

void LineScheduler::setCheckPeriod(std::chrono::seconds period, Clock::time_point first) {
    const std::lock_guard lock(mutex_);
    checkPeriod_ = period;
    firstCheck_ = first;
    std::fill(checkDue_.begin(), checkDue_.end(), first);
}

void LineScheduler::checked(std::size_t camera, Clock::time_point when,
                            std::optional<Clock::time_point> next) {
    const std::lock_guard lock(mutex_);
    if (camera < checkDue_.size()) {
        checkDue_[camera] = next.value_or(when + checkPeriod_);
        nextCheck_ = (camera + 1) % checkDue_.size();
    }
}

std::size_t LineScheduler::cameraCount() const {
    const std::lock_guard lock(mutex_);
    return due_.size();
}

void LineScheduler::seed(JobKind kind, Clock::duration length) {
    const std::lock_guard lock(mutex_);
    lengths_.try_emplace(kind, length);
}

LineScheduler::Clock::duration LineScheduler::length(JobKind kind) const {
    const auto it = lengths_.find(kind);
    return it == lengths_.end() ? Clock::duration::zero() : it->second;
}

LineScheduler::Clock::duration LineScheduler::expectedLength(JobKind kind) const {
    const std::lock_guard lock(mutex_);
    return length(kind);
}

// Needs at least one camera, since it dereferences the earliest due time. Within a round that time
// is the answer. Before camera 0 the start is pushed back: with leastPoll_ 1 s and cameras due at
// 100, 103 and 104 s, the candidates are 100, 102 and 102, so the round starts at 102 and reaches
// camera 1 no sooner than 103.
LineScheduler::Clock::time_point LineScheduler::roundStart() const {
    const Clock::time_point first = *std::min_element(due_.begin(), due_.end());
    if (nextCamera_ != 0) {
        return first;
    }
    // A round starts late enough that each camera is due by the time the round reaches it,
    // counting each poll before it at its least: its polls then go back to back. Started as
    // soon as the first camera is due, a round would wait at any camera whose poll in the round
    // before came a little later, and such waits would add up round after round.
    Clock::time_point start = first;
    for (std::size_t i = 0; i < due_.size(); ++i) {
        start = std::max(start, due_[i] - leastPoll_ * static_cast<int>(i));
    }
    return start;
}

std::optional<std::size_t> LineScheduler::duePoll(Clock::time_point now) const {
    // Once roundStart() has come, some camera is due: within a round it is the earliest due time,
    // and before one it is no earlier than camera 0's.
    if (due_.empty() || roundStart() > now) {
        return std::nullopt;
    }
    // Round robin from the camera after the last one polled: the first that is due.
    for (std::size_t k = 0; k < due_.size(); ++k) {
        const std::size_t i = (nextCamera_ + k) % due_.size();
        if (due_[i] <= now) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<LineScheduler::Clock::time_point> LineScheduler::nextPollDue() const {
    const std::lock_guard lock(mutex_);
    if (due_.empty()) {
        return std::nullopt;
    }
    return roundStart();
}

// Works on a copy of the due times, so the forecast changes nothing. Take a frame running until 10
// s, one queued request of 2 s, polls of 1 s and a camera due at 5 s: the poll ends at 11, the
// request at 13, and a new job could start at 13 unless the camera is due again by then.
LineScheduler::Clock::time_point LineScheduler::estimateStart(Clock::time_point now) const {
    // The line as next() will run it: the job under way, whoever holds the line, the requests
    // before this one, and a due poll before each of them.
    Clock::time_point t = std::max({now, heldUntil_, running_ ? runningUntil_ : now});
    std::vector<Clock::time_point> due = due_;
    JobKind last = running_.value_or(last_);
    const Clock::duration poll = length(JobKind::Poll);
    const auto pollFirst = [&] {
        if (due.empty() || last == JobKind::Poll) {
            return;
        }
        const auto first = std::min_element(due.begin(), due.end());
        if (*first <= t) {
            t += poll;
            *first = t + period_;
            last = JobKind::Poll;
        }
    };
    for (const LineJob& queued : queue_) {
        pollFirst();
        t += queued.expected;
        last = queued.kind;
    }
    pollFirst();
    return t;
}

// Takes the mutex itself, so admit() has to release it first. A frame is named ahead of a share
// client, and the queue's length is given when neither applies.
ApiAnswer LineScheduler::refusal(const LineJob& job, Clock::time_point now) const {
    const std::lock_guard lock(mutex_);
    const Clock::time_point start = estimateStart(now);
    QString why;
    if (running_ == JobKind::Frame && runningUntil_ > now) {
        why = QStringLiteral("a frame holds it");
    } else if (heldUntil_ > now) {
        why = QStringLiteral("a share client holds it");
    } else {
        why = QStringLiteral("%1 requests wait").arg(queue_.size());
    }
    Q_UNUSED(job);
    return busyAnswer(QStringLiteral("line %1 is busy (%2): this request could not start within "
                                     "its time; ask again in %3 s")
                          .arg(line_, why)
                          .arg(secondsUntil(start, now)),
                      secondsUntil(start, now));
}

std::optional<ApiAnswer> LineScheduler::admit(LineJob job, Clock::time_point now) {
    {
        const std::lock_guard lock(mutex_);
        if (queue_.size() >= kMaxQueued) {
            const Clock::time_point start = estimateStart(now);
            return busyAnswer(QStringLiteral("line %1 has %2 requests waiting; ask again in %3 s")
                                  .arg(line_)
                                  .arg(queue_.size())
                                  .arg(secondsUntil(start, now)),
                              secondsUntil(start, now));
        }
        // A start exactly at the deadline is accepted. The job is moved away only in this branch,
        // so refusal() below still gets it whole.
        if (estimateStart(now) <= job.deadline) {
            queue_.push_back(std::move(job));
            return std::nullopt;
        }
    }
    return refusal(job, now);
}

// A deadline equal to now is kept, in step with admit(). The abandoned callbacks run under the
// mutex, so they must not call back into the scheduler; the jobs are returned so that they can be
// answered after it is released.
std::vector<LineJob> LineScheduler::expired(Clock::time_point now) {
    std::vector<LineJob> out;
    const std::lock_guard lock(mutex_);
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (it->deadline < now || (it->abandoned && it->abandoned())) {
            out.push_back(std::move(*it));
            it = queue_.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

std::vector<LineJob> LineScheduler::takeAll() {
    const std::lock_guard lock(mutex_);
    std::vector<LineJob> out(std::make_move_iterator(queue_.begin()),
                             std::make_move_iterator(queue_.end()));
    queue_.clear();
    return out;
}

bool LineScheduler::hasRequests() const {
    const std::lock_guard lock(mutex_);
    return !queue_.empty();
}

LineScheduler::Next LineScheduler::next(Clock::time_point now, bool lineFree) {
    const std::lock_guard lock(mutex_);
    const auto poll = duePoll(now);
    if (!lineFree) {
        return Wait{now};
    }
    // A due poll goes unless a poll has just run and a request waits: then the request, and
    // the poll after it. Neither can be held up by the other for more than one job.
    if (poll && (last_ != JobKind::Poll || queue_.empty())) {
        return Poll{*poll};
    }
    if (!queue_.empty()) {
        Request r{std::move(queue_.front())};
        queue_.pop_front();
        return r;
    }
    if (poll) {
        return Poll{*poll};
    }
    if (checkPeriod_.count() > 0) {
        // Round robin from the camera after the last one checked.
        for (std::size_t k = 0; k < checkDue_.size(); ++k) {
            const std::size_t i = (nextCheck_ + k) % checkDue_.size();
            if (checkDue_[i] <= now) {
                return Check{i};
            }
        }
    }
    if (scanNext_) {
        // The last address ends the scan as it is handed out: a scan from 1 to 3 gives 1, 2 and 3,
        // and scanning() is already false while the third is being asked.
        const int address = *scanNext_;
        if (address >= scanTo_) {
            scanNext_.reset();
            scanDone_ = true;
        } else {
            scanNext_ = address + 1;
        }
        return ScanStep{address};
    }
    Clock::time_point wake = due_.empty() ? now + std::chrono::seconds(1) : roundStart();
    if (checkPeriod_.count() > 0 && !checkDue_.empty()) {
        wake = std::min(wake, *std::min_element(checkDue_.begin(), checkDue_.end()));
    }
    return Wait{wake};
}

// last_ is set here and not in next(), so the alternation of polls and requests depends on this
// call being made before the next choice.
void LineScheduler::started(JobKind kind, Clock::duration expected, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    running_ = kind;
    runningUntil_ = now + expected;
    last_ = kind;
}

void LineScheduler::finished(JobKind kind, Clock::duration took, Clock::time_point) {
    const std::lock_guard lock(mutex_);
    running_.reset();
    if (kind == JobKind::Frame) {
        return;  // its length follows from the line's speed, not from the last one
    }
    // What the line takes now counts most, but one odd job does not move it far.
    const auto it = lengths_.find(kind);
    // Four parts old to one part new: 10 s expected and 5 s taken gives 9 s. A seeded length
    // counts as the old value, and a kind without one takes its first measurement whole.
    lengths_[kind] = it == lengths_.end() ? took : (it->second * 4 + took) / 5;
}

void LineScheduler::setHeldUntil(Clock::time_point until) {
    const std::lock_guard lock(mutex_);
    heldUntil_ = until;
}

void LineScheduler::startScan(int from, int to) {
    const std::lock_guard lock(mutex_);
    if (!scanNext_ && from <= to) {
        scanNext_ = from;
        scanTo_ = to;
        scanDone_ = false;
    }
}

void LineScheduler::abortScan() {
    const std::lock_guard lock(mutex_);
    scanNext_.reset();
    scanDone_ = false;
}

bool LineScheduler::scanning() const {
    const std::lock_guard lock(mutex_);
    return scanNext_.has_value();
}

bool LineScheduler::takeScanDone() {
    const std::lock_guard lock(mutex_);
    return std::exchange(scanDone_, false);
}

void LineScheduler::polled(std::size_t camera, Clock::time_point start, Clock::time_point end) {
    const std::lock_guard lock(mutex_);
    if (camera >= due_.size()) {
        return;
    }
    if (camera == 0) {
        cycleStart_ = start;
    }
    // Counted from the poll's start, so that its length does not stretch the period: begun at 100
    // s with a period of 10 s, the next is due at 110 s even if this one ended at 102.
    due_[camera] = start + period_;
    nextCamera_ = (camera + 1) % due_.size();
    // A round is measured from camera 0's start to the last camera's end, which is a single poll
    // when there is one camera. After setCameras() in mid-round there is no start, so that round
    // gives no time.
    if (camera == due_.size() - 1 && cycleStart_) {
        cycleSeconds_ = std::chrono::duration<double>(end - *cycleStart_).count();
        cycleStart_.reset();
    }
}

std::optional<double> LineScheduler::takeCycleSeconds() {
    const std::lock_guard lock(mutex_);
    return std::exchange(cycleSeconds_, std::nullopt);
}

}  // namespace nocta
