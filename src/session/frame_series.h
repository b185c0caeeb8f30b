#pragma once

#include <cstdint>

namespace nocta {

// A series of frame downloads: one every `intervalMs`, counted from the start of one frame to
// the start of the next (a frame that takes longer is followed at once), `count` frames, or
// until stopped when `count` is 0.
struct SeriesPlan {
    static constexpr int kMaxIntervalSeconds = 86400;
    static constexpr int kMaxCount = 1'000'000;

    std::int64_t intervalMs = 0;
    int count = 0;
};

// When the frames of a series start, on a clock of the caller's (milliseconds, never going
// back). It only tells times and numbers; whoever runs the series downloads and waits.
class FrameSeries {
public:
    explicit FrameSeries(SeriesPlan plan) : plan_(plan) {}

    const SeriesPlan& plan() const { return plan_; }
    // Whether another frame is to come: not stopped, and fewer than `count` started.
    bool more() const { return !stopped_ && (plan_.count == 0 || started_ < plan_.count); }
    // How long until the next frame may start at `nowMs`: 0 when it is due.
    std::int64_t msToNext(std::int64_t nowMs) const;
    // A frame starts at `nowMs`; returns its number, from 1.
    int start(std::int64_t nowMs);
    void stop() { stopped_ = true; }
    bool stopped() const { return stopped_; }
    int started() const { return started_; }

private:
    SeriesPlan plan_;
    int started_ = 0;
    std::int64_t lastStartMs_ = 0;
    bool stopped_ = false;
};

}  // namespace nocta
