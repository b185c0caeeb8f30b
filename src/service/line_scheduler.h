#pragma once

#include "service/api_answer.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace nocta {

class LineWorker;

// The kinds of work on a line, each with the length it is expected to take.
enum class JobKind { Poll, Readback, Settings, Command, Frame, ScanStep, Picture, Baseline };
const char* jobKindName(JobKind kind);

// A request for the line: what it does on the line's thread, where its answer goes, and by
// when it must have started.
struct LineJob {
    JobKind kind = JobKind::Readback;
    std::chrono::steady_clock::duration expected{};
    std::chrono::steady_clock::time_point deadline{};
    std::function<ApiAnswer(LineWorker&)> run;
    std::function<void(ApiAnswer)> done;
    // The client has gone: the job is dropped unrun.
    std::function<bool()> abandoned;
};

// The one policy that chooses a line's next piece of work, and tells a request at once whether
// it can start in time:
//  - a poll that is due goes before the next request, so no poll is more than one job late;
//  - requests wait in a bounded queue, in order; one that cannot start before its deadline is
//    refused at once, with when to ask again;
//  - a picture check, when one is due, goes when no poll is due and no request waits;
//  - a bus scan asks one address at a time, when nothing else is to be done.
// The line's thread asks next(); the HTTP thread admits and expires requests. Guarded inside.
class LineScheduler {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kMaxQueued = 64;

    struct Poll {
        std::size_t camera = 0;  // index into the cameras
    };
    struct Request {
        LineJob job;
    };
    struct ScanStep {
        int address = 0;
    };
    struct Check {
        std::size_t camera = 0;
    };
    struct Wait {
        Clock::time_point until;
    };
    using Next = std::variant<Poll, Request, ScanStep, Check, Wait>;

    // `leastPoll`: the least a poll can take on this line (its request's pauses), which paces
    // the start of a round so that its polls go back to back.
    LineScheduler(QString line, std::chrono::seconds pollPeriod, Clock::duration leastPoll);

    // The cameras polled, each due at once.
    void setCameras(std::size_t count, Clock::time_point now);
    std::size_t cameraCount() const;

    // A refusal (503 with Retry-After) when the job cannot start before its deadline or the
    // queue is full; otherwise it is queued and its answer comes through its `done`.
    std::optional<ApiAnswer> admit(LineJob job, Clock::time_point now);
    // Jobs past their deadline unstarted, or whose client has gone, taken out of the queue
    // (the caller answers them: busyAnswer() tells how).
    std::vector<LineJob> expired(Clock::time_point now);
    // Every job still queued (the line stops).
    std::vector<LineJob> takeAll();
    bool hasRequests() const;

    // The next piece of work. `lineFree`: nobody else (a share client) holds the line now.
    Next next(Clock::time_point now, bool lineFree);

    // The line's thread says what runs and how long it took, so that the expected lengths and
    // the admission follow the line as it is.
    void started(JobKind kind, Clock::duration expected, Clock::time_point now);
    void finished(JobKind kind, Clock::duration took, Clock::time_point now);
    // Until when another holds the line (a share client), as well as it can be told.
    void setHeldUntil(Clock::time_point until);
    // What a job of this kind is expected to take: `seed` until one has been seen.
    void seed(JobKind kind, Clock::duration length);
    Clock::duration expectedLength(JobKind kind) const;

    // A bus scan over these addresses begins now (a scan under way goes on where it is).
    void startScan(int from, int to);
    void abortScan();
    bool scanning() const;
    // The scan's last address has been asked.
    bool takeScanDone();

    // Picture checks of each camera at most every `period` (zero: none), the first ones due at
    // `first`.
    void setCheckPeriod(std::chrono::seconds period, Clock::time_point first);
    // Camera `camera`'s check was done (or tried, or put off) at `when`: the next is due a period
    // later, or at `next` when given.
    void checked(std::size_t camera, Clock::time_point when,
                 std::optional<Clock::time_point> next = std::nullopt);

    // A poll of camera `camera` began at `start` and ended at `end`, answered or not.
    void polled(std::size_t camera, Clock::time_point start, Clock::time_point end);
    // When the next poll is due (none without cameras).
    std::optional<Clock::time_point> nextPollDue() const;
    // The last camera of a round was polled: how long the round took.
    std::optional<double> takeCycleSeconds();

    // The answer to a request refused for lack of time, with when to ask again.
    ApiAnswer refusal(const LineJob& job, Clock::time_point now) const;

private:
    // With mutex_ held.
    Clock::time_point roundStart() const;
    std::optional<std::size_t> duePoll(Clock::time_point now) const;
    Clock::time_point estimateStart(Clock::time_point now) const;
    Clock::duration length(JobKind kind) const;

    QString line_;
    std::chrono::seconds period_;
    Clock::duration leastPoll_;
    mutable std::mutex mutex_;
    std::deque<LineJob> queue_;
    std::vector<Clock::time_point> due_;
    std::chrono::seconds checkPeriod_{0};
    Clock::time_point firstCheck_{};
    std::vector<Clock::time_point> checkDue_;
    std::size_t nextCheck_ = 0;
    std::size_t nextCamera_ = 0;
    std::optional<Clock::time_point> cycleStart_;
    std::optional<double> cycleSeconds_;
    JobKind last_ = JobKind::Readback;  // a fresh line polls first
    std::optional<JobKind> running_;
    Clock::time_point runningUntil_{};
    Clock::time_point heldUntil_{};
    std::map<JobKind, Clock::duration> lengths_;
    std::optional<int> scanNext_;
    int scanTo_ = 0;
    bool scanDone_ = false;
};

}  // namespace nocta
