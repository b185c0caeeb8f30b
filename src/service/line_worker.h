#pragma once

#include "service/api_answer.h"
#include "service/service_config.h"
#include "service/service_metrics.h"
#include "service/status_board.h"
#include "session/line_session.h"

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace nocta {

// One line in a thread of its own: the port, the session on it, the polls and the API requests
// for its cameras. Requests go first; between them each camera is read back once per PollSeconds,
// round robin. A port that will not open, or goes away, is tried again after 1, 2, 4 ... 60 s.
class LineWorker : public QThread {
public:
    using Clock = std::chrono::steady_clock;
    // A request for the line, run on its thread; its answer goes to `done`, on that thread too.
    using Job = std::function<ApiAnswer(LineWorker&)>;
    using Done = std::function<void(ApiAnswer)>;

    LineWorker(LineConfig config, StatusBoard& board, ServiceMetrics& metrics,
               std::function<QString(int)> nameOf);
    ~LineWorker() override;

    const LineConfig& config() const { return config_; }

    // Queues a request. After stop() it is answered at once with 503.
    void submit(Job job, Done done);
    // Ends the thread after the transaction under way; unanswered requests get 503.
    void stop();

    // For requests, on the line's thread.
    LineSession& session() { return *session_; }
    bool lineOpen() const;
    Addressing addressing(int address) const;
    bool stopping() const;
    // A readback of one camera, recorded as a poll's would be. Its settings when the camera
    // answered with values a camera sends.
    std::optional<CameraSettings> readback(int address, const char* kind);
    // Records the settings a transaction read back (a settings request's check).
    void recordReadback(int address, const ReadbackResult& result, const char* kind);
    void countTransaction(const char* kind, const char* result);
    // Notices a port that went away during a request.
    void checkPort();
    // What the camera's last poll saw.
    std::optional<CameraStatus> cameraStatus(int address) const;

protected:
    void run() override;

private:
    struct Pending {
        Job job;
        Done done;
    };

    void tryOpen();
    void lineLost();
    Clock::time_point nextPoll() const;
    void pollNext();
    void runScan();
    void say(const QString& text) const;
    std::optional<Pending> takeJob();
    void waitUntil(Clock::time_point when);
    void drainJobs();

    LineConfig config_;
    StatusBoard& board_;
    ServiceMetrics& metrics_;
    std::function<QString(int)> nameOf_;
    std::unique_ptr<LineSession> session_;

    mutable std::mutex mutex_;  // guards jobs_ and stop_
    std::condition_variable wake_;
    std::deque<Pending> jobs_;
    bool stop_ = false;

    // The line's thread alone uses these.
    std::vector<std::uint8_t> cameras_;
    std::vector<Clock::time_point> due_;
    std::size_t nextCamera_ = 0;
    std::optional<Clock::time_point> cycleStart_;
    bool open_ = false;
    int failedOpens_ = 0;
    Clock::time_point nextOpen_{};
    Clock::time_point nextScan_{};
    std::set<int> loggedSilent_;  // cameras said silent before they ever answered
};

}  // namespace nocta
