#pragma once

#include "service/api_answer.h"
#include "service/journal.h"
#include "service/line_scheduler.h"
#include "service/picture_store.h"
#include "service/service_config.h"
#include "service/share_relay.h"
#include "service/status_board.h"
#include "session/line_session.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace nocta {

// One line in a thread of its own: the port, the session on it, and every piece of work for its
// cameras — polls, requests, scan steps, a share client's transactions — chosen one at a time by
// the line's scheduler. A port that will not open, or goes away, is tried again after 1, 2, 4 ...
// seconds, never longer apart than the line's PollSeconds.
class LineWorker : public QThread {
public:
    using Clock = std::chrono::steady_clock;

    // `share`, when the line has one, is listening already; the worker relays its client.
    LineWorker(LineConfig config, StatusBoard& board, std::function<QString(int)> nameOf,
               std::unique_ptr<SharePort> share = {}, QString stateDirectory = {},
               Journal* journal = nullptr);
    ~LineWorker() override;

    const LineConfig& config() const { return config_; }

    // Queues a request, from any thread: a refusal at once (503 with Retry-After, or the
    // service stopping), or nothing, and the answer comes through the job's `done` on the line's
    // thread.
    std::optional<ApiAnswer> submit(LineJob job);
    // Answers the requests that can no longer start in time, or whose client has gone.
    void expire();
    // Ends the thread at the next safe point of the work under way; unanswered requests get 503.
    void stop();
    bool stopping() const;

    // What a request of this kind is expected to take now; a frame from the camera's speed and
    // night fields.
    Clock::duration expected(JobKind kind, int address) const;
    // A frame for the API waits this long after a share client last used the line.
    static constexpr std::chrono::seconds kLongJobHold{30};

    // For requests, on the line's thread.
    LineSession& session() { return *session_; }
    bool lineOpen() const;
    Addressing addressing(int address) const;
    // A share client wants the line while a long request holds it: the request gives way.
    bool shareClientWaiting() const { return share_ && share_->clientWaiting(); }
    // A readback of one camera, recorded as a poll's would be. Its settings when the camera
    // answered with values a camera sends.
    std::optional<CameraSettings> readback(int address, const char* kind);
    // Records the settings a transaction read back (a settings request's check). A change from
    // what was known goes to the journal as `changer`'s (empty: whoever last asked for one, or
    // the camera itself); not at all without a changer, when the caller journals it itself.
    void recordReadback(int address, const ReadbackResult& result, const char* kind,
                        const std::optional<QString>& changer = QString());
    // A change made here, to the journal, with this line's name.
    void record(JournalEntry entry);
    // `who` asked the camera for a change the next readback will show (a command).
    void expectChange(int address, const QString& who);
    // A person changed the camera's settings (the API, the share port): its profile is not put
    // back for EnforceHoldSeconds.
    void holdChange(int address);
    void countTransaction(const char* kind, const char* result);
    // Notices a port that went away during a request.
    void checkPort();
    std::optional<CameraStatus> cameraStatus(int address) const;
    // A picture check of the camera now: its settings read back, its first PictureRows rows
    // downloaded and judged against its baseline and its previous check; the report.
    ApiAnswer checkPicture(int address);
    // The last checked frame becomes the camera's baseline (after a check when there is none),
    // or the baseline goes.
    ApiAnswer setBaseline(int address);
    ApiAnswer removeBaseline(int address);

protected:
    void run() override;

private:
    void tryOpen();
    void lineLost();
    void runPoll(std::size_t camera);
    void runRequest(LineJob job);
    void runScanStep(int address);
    void runCheck(std::size_t camera);
    // Enforce=yes, after each poll: the profile put back where the camera lost it.
    void enforceAfterPoll(int address, const std::optional<CameraStatus>& before);
    void restoreProfile(int address, const SettingsProfile& profile, const QString& what);
    bool lookAtPowerUpSpeed(int address);
    void loadPictures();
    void publishPicture(int address);
    void finishScan();
    void say(const QString& text) const;
    void waitUntil(Clock::time_point when);
    // Between the service's exchanges: relays the share client, and says whether the line is
    // free for the service now.
    bool shareLineFree();
    void shareExchangeStarts();
    void shareExchangeDone();
    void makeShare(std::unique_ptr<SharePort> share);
    void setBusy(const QString& reason);
    void refuse(std::vector<LineJob> jobs, const QString& why);

    LineConfig config_;
    StatusBoard& board_;
    std::function<QString(int)> nameOf_;
    LineScheduler scheduler_;
    std::unique_ptr<LineSession> session_;

    mutable std::mutex mutex_;  // guards stop_ and wakeups_
    std::condition_variable wake_;
    bool stop_ = false;
    std::uint64_t wakeups_ = 0;
    // The cameras' speed (the configured one until a share client moves them), for the HTTP
    // thread's estimates.
    std::atomic<std::int32_t> speed_{0};
    std::atomic<Clock::rep> clientActiveUntil_{0};

    // The line's thread alone uses these.
    std::vector<std::uint8_t> cameras_;
    std::vector<std::uint8_t> found_;  // by the scan under way
    bool open_ = false;
    int failedOpens_ = 0;
    QString lastOpenFailure_;
    Clock::time_point nextOpen_{};
    Clock::time_point nextScan_{};
    std::set<int> loggedSilent_;  // cameras said silent before they ever answered
    std::unique_ptr<ShareRelay> share_;
    PictureStore store_;
    std::map<int, CameraPictures> pictures_;
    bool saidCheckTooLong_ = false;
    Journal* journal_;
    QString sharePeer_;  // the share client's address while one is connected
    // Who asked for the change a camera's next readback may show, and until when that holds.
    std::map<int, std::pair<QString, Clock::time_point>> changers_;
    // What Enforce=yes knows of each camera.
    struct Enforcing {
        int offPolls = 0;       // polls in a row that found it off its profile
        bool cameBack = false;  // silent after it had answered: its next answer is a power-up
        std::optional<Clock::time_point> lastRestore;
        std::optional<Clock::time_point> lastLook;  // at the power-up speed
        Clock::time_point heldUntil{};
        std::optional<CameraSettings> refusedAt;  // what it held when it refused a restore
    };
    std::map<int, Enforcing> enforcing_;
    bool pollDelayCounted_ = false;  // the poll due now was counted as delayed already
};

}  // namespace nocta
