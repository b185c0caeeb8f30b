// The one policy that orders a line's work, on a clock of its own.
#include "service/line_scheduler.h"

#include <gtest/gtest.h>

#include <string>

namespace nocta {
namespace {

using Clock = LineScheduler::Clock;
using namespace std::chrono_literals;

// Drives a LineScheduler by hand and checks the order it gives to polls, requests and scan steps,
// and which jobs it refuses or drops. The time is a plain variable that the tests pass into each
// call and move on themselves, so nothing sleeps. job() builds what admit() takes, and an empty
// result from admit() means the job was taken. run() plays the service's part around next(): it
// reports the start, moves the time on, reports the end, and tells a poll's camera and times.
// kindOf() turns each choice into a word, so a whole order compares as a list.
LineJob job(JobKind kind, Clock::duration expected, Clock::time_point deadline,
            std::vector<std::string>* done = nullptr, std::string name = {}) {
    LineJob j;
    j.kind = kind;
    j.expected = expected;
    j.deadline = deadline;
    // The callback keeps the bare pointer, so a vector given here must outlive the job; without
    // one the answer is dropped.
    j.done = [done, name](ApiAnswer a) {
        if (done != nullptr) {
            done->push_back(name + ":" + std::to_string(a.status));
        }
    };
    return j;
}

// What next() gives, as a word: "poll 1", "request", "scan 7" or "wait".
std::string kindOf(const LineScheduler::Next& n) {
    if (const auto* p = std::get_if<LineScheduler::Poll>(&n)) {
        return "poll " + std::to_string(p->camera);
    }
    if (std::holds_alternative<LineScheduler::Request>(n)) {
        return "request";
    }
    if (const auto* s = std::get_if<LineScheduler::ScanStep>(&n)) {
        return "scan " + std::to_string(s->address);
    }
    return "wait";
}

// Runs what next() gives for `length` each, recording the order, until `steps` are done.
std::vector<std::string> run(LineScheduler& s, Clock::time_point& now, int steps,
                             Clock::duration length) {
    std::vector<std::string> order;
    for (int i = 0; i < steps; ++i) {
        const LineScheduler::Next n = s.next(now, true);
        const std::string k = kindOf(n);
        order.push_back(k);
        if (k == "wait") {
            // A wait counts as one of the steps. The time moves on by at least 1 ms, so a wait
            // that ends at or before now can't hold the loop at one moment.
            now = std::max(now + 1ms, std::get<LineScheduler::Wait>(n).until);
            continue;
        }
        // A request is reported as a readback whatever job was admitted, so a test that calls
        // run() should queue readbacks.
        const JobKind kind = k.starts_with("poll")      ? JobKind::Poll
                             : k.starts_with("request") ? JobKind::Readback
                                                        : JobKind::ScanStep;
        s.started(kind, length, now);
        const auto start = now;
        now += length;
        s.finished(kind, length, now);
        if (const auto* p = std::get_if<LineScheduler::Poll>(&n)) {
            s.polled(p->camera, start, now);
        }
    }
    return order;
}

TEST(LineScheduler, ADuePollGoesBeforeTheNextRequestAndRequestsStillGetTheirTurn) {
    Clock::time_point now{};
    LineScheduler s("gate", 2s, 20ms);
    s.seed(JobKind::Poll, 50ms);
    s.setCameras(2, now);
    // Sixteen requests waiting the whole time, as clients looping readbacks of one camera.
    for (int i = 0; i < 16; ++i) {
        ASSERT_FALSE(s.admit(job(JobKind::Readback, 50ms, now + 10s), now));
    }
    // The time is passed by reference: six steps of 50 ms leave it at 300 ms, with 12 of the 16
    // requests still queued.
    const auto order = run(s, now, 6, 50ms);
    EXPECT_EQ(order, (std::vector<std::string>{"poll 0", "request", "poll 1", "request", "request",
                                               "request"}));
    // Two seconds on, both cameras are due again while requests still wait: each poll is at
    // most one request late.
    for (int i = 0; i < 40; ++i) {
        s.admit(job(JobKind::Readback, 50ms, now + 10s), now);
    }
    // The time is now 2.3 s, past the 2 s period of both cameras, while the 52 queued requests are
    // still within their deadlines.
    now += 2s;
    EXPECT_EQ(run(s, now, 4, 50ms),
              (std::vector<std::string>{"poll 0", "request", "poll 1", "request"}));
}

TEST(LineScheduler, ARequestThatCannotStartInTimeIsRefusedAtOnceWithWhenToAskAgain) {
    Clock::time_point now{};
    LineScheduler s("gate", 10s, 20ms);
    s.seed(JobKind::Poll, 50ms);
    s.setCameras(1, now + 1h);
    // A frame of 19 s holds the line.
    s.started(JobKind::Frame, 19s, now);
    now += 1s;
    const auto refused = s.admit(job(JobKind::Readback, 50ms, now + 10s), now);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    ASSERT_FALSE(refused->headers.empty());
    EXPECT_EQ(refused->headers.front().first, "Retry-After");
    // The frame ends at 19 s and the time is 1 s, so 18 s are left. The job's deadline is at 11 s,
    // before that end, while the one below may wait until 31 s.
    EXPECT_EQ(refused->headers.front().second, "18");
    EXPECT_TRUE(refused->body.contains("a frame holds it")) << refused->body.toStdString();
    // One that may wait as long as the frame is taken.
    EXPECT_FALSE(s.admit(job(JobKind::Readback, 50ms, now + 30s), now));
}

TEST(LineScheduler, TheQueueIsBoundedAndExpiredOrAbandonedJobsLeaveIt) {
    Clock::time_point now{};
    LineScheduler s("gate", 10s, 20ms);
    s.setCameras(0, now);
    for (std::size_t i = 0; i < LineScheduler::kMaxQueued; ++i) {
        ASSERT_FALSE(s.admit(job(JobKind::Command, 1ms, now + 1h), now)) << i;
    }
    const auto full = s.admit(job(JobKind::Command, 1ms, now + 1h), now);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->status, 503);
    EXPECT_TRUE(full->body.contains("64 requests waiting"));
    EXPECT_TRUE(s.expired(now).empty());
    // The two hours go in as an argument and `now` stays put. The call also takes the 64 jobs out,
    // which makes room for the next admit.
    EXPECT_EQ(s.expired(now + 2h).size(), LineScheduler::kMaxQueued);

    LineJob gone = job(JobKind::Readback, 1ms, now + 1h);
    // The deadline is still an hour off, so this job can leave the queue only through its
    // abandoned check.
    gone.abandoned = [] { return true; };
    ASSERT_FALSE(s.admit(std::move(gone), now));
    EXPECT_EQ(s.expired(now).size(), 1u) << "a client that left takes its job with it";
    EXPECT_FALSE(s.hasRequests());
}

TEST(LineScheduler, AScanAsksOneAddressAtATimeBetweenPollsAndRequests) {
    Clock::time_point now{};
    LineScheduler s("mast", 1s, 20ms);
    s.seed(JobKind::Poll, 50ms);
    s.setCameras(1, now);
    s.startScan(10, 12);
    ASSERT_FALSE(s.admit(job(JobKind::Readback, 50ms, now + 10s), now));
    EXPECT_EQ(run(s, now, 5, 100ms),
              (std::vector<std::string>{"poll 0", "request", "scan 10", "scan 11", "scan 12"}));
    EXPECT_TRUE(s.takeScanDone());
    EXPECT_FALSE(s.scanning());
    // Five steps of 100 ms make 0.5 s, so the camera's next poll, with its 1 s period, isn't due
    // yet.
    EXPECT_EQ(kindOf(s.next(now, true)), "wait");
}

TEST(LineScheduler, ARoundOfPollsStartsSoThatItsPollsGoBackToBack) {
    Clock::time_point now{};
    LineScheduler s("gate", 1s, 20ms);
    s.seed(JobKind::Poll, 20ms);
    s.setCameras(3, now);
    EXPECT_EQ(run(s, now, 3, 20ms), (std::vector<std::string>{"poll 0", "poll 1", "poll 2"}));
    EXPECT_EQ(s.takeCycleSeconds().value_or(0), 0.06);
    // The next round waits for its start, not for each camera.
    const auto next = s.nextPollDue();
    ASSERT_TRUE(next);
    // The period runs from the start of the round at 0, not from its end at 60 ms.
    EXPECT_EQ(*next, Clock::time_point{} + 1s);
}

}  // namespace
}  // namespace nocta
