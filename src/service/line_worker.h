#pragma once

#include "service/api_answer.h"
#include "service/service_config.h"
#include "service/service_metrics.h"
#include "service/share_relay.h"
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

    // `share`, when the line has one, is listening already; the worker relays its client.
    LineWorker(LineConfig config, StatusBoard& board, ServiceMetrics& metrics,
               std::function<QString(int)> nameOf, std::unique_ptr<SharePort> share = {});
    ~LineWorker() override;

    const LineConfig& config() const { return config_; }

    // Queues a request. After stop() it is answered at once with 503. A long one (a frame) does
    // not start while a share client is connected and has used the line within kLongJobHold.
    void submit(Job job, Done done, bool longJob = false);
    static constexpr std::chrono::seconds kLongJobHold{30};
    // Ends the thread after the transaction under way; unanswered requests get 503.
    void stop();

    // For requests, on the line's thread.
    LineSession& session() { return *session_; }
    bool lineOpen() const;
    Addressing addressing(int address) const;
    bool stopping() const;
    // A share client wants the line while a long request holds it: the request gives way.
    bool shareClientWaiting() const { return share_ && share_->clientWaiting(); }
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
        bool longJob = false;
    };

    void tryOpen();
    void lineLost();
    Clock::time_point nextPoll() const;
    void pollNext();
    void runScan();
    void say(const QString& text) const;
    std::optional<Pending> takeJob(bool longAllowed);
    void waitUntil(Clock::time_point when);
    // Between the service's exchanges: relays the share client, and says whether the line is
    // free for the service now.
    bool shareLineFree();
    void shareExchangeStarts();
    void shareExchangeDone();
    void makeShare(std::unique_ptr<SharePort> share);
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
    std::int32_t speed_ = 0;  // the cameras' speed: the configured one until a client moves them
    std::unique_ptr<ShareRelay> share_;
    bool pollDelayCounted_ = false;  // the poll due now was counted as delayed already
};

}  // namespace nocta
