#pragma once

#include "service/http_routes.h"
#include "service/http_server.h"
#include "service/journal.h"

#include "service/line_worker.h"
#include "service/service_config.h"
#include "service/service_metrics.h"
#include "service/status_board.h"

#include "config/camera_names.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace nocta {

// The line service: a worker per line and the HTTP front before them.
class LineService {
public:
    explicit LineService(ServiceConfig config);
    ~LineService();
    LineService(const LineService&) = delete;
    LineService& operator=(const LineService&) = delete;

    // Listens and starts the lines. False, with the reason, when an address cannot be had.
    bool start(QString& error);
    // The port listened on (the one the configuration named, or the system's pick for 0).
    quint16 port() const { return http_.port(); }

    // Takes no more requests, answers those in flight (503 "the service is stopping" for those
    // that cannot finish), ends each line's work at its next safe point and closes the ports.
    void stop();

    // Takes a configuration read again: lines that did not change go on untouched (their port,
    // their counters, their share client), changed lines restart, new ones start, removed ones
    // stop; the names file and the tokens are read again. [Service]'s addresses take effect at
    // the next start. What it did, for the log; false with the reason when a share port of a
    // new or changed line cannot be had (the lines that could, run).
    bool reload(ServiceConfig config, QStringList& said);

    // The name of the token a request carries (compared in constant time), "local" when the
    // service has no tokens (it listens on loopback only then), or nothing.
    std::optional<QString> caller(const HttpRequest& request) const;

private:
    using Action = std::function<std::optional<ApiAnswer>(const HttpRequest&, const QStringList&,
                                                          const std::shared_ptr<DeferredAnswer>&)>;
    struct Endpoint {
        bool token = false;  // sends to a camera: a token is needed
        Action action;
    };

    void addRoutes();
    std::optional<ApiAnswer> screen(const HttpRequest& request) const;
    std::optional<ApiAnswer> handle(const HttpRequest& request,
                                    const std::shared_ptr<DeferredAnswer>& later);
    using Workers = std::vector<std::shared_ptr<LineWorker>>;
    std::shared_ptr<const Workers> workers() const;
    std::shared_ptr<LineWorker> worker(const QString& name) const;
    // A worker for the line, its share port listening; nothing, with the reason, when the share
    // port cannot be had.
    std::shared_ptr<LineWorker> makeWorker(const LineConfig& line, QString& error);
    void loadNames();
    // The camera a request names, or the answer that refuses it.
    std::variant<std::pair<std::shared_ptr<LineWorker>, int>, ApiAnswer> target(
        const QStringList& p) const;
    std::optional<ApiAnswer> queue(LineWorker& line, JobKind kind, int address,
                                   std::function<ApiAnswer(LineWorker&)> run,
                                   const std::shared_ptr<DeferredAnswer>& later);

    ServiceConfig config_;
    StatusBoard board_;
    std::unique_ptr<Journal> journal_;
    ServiceMetrics metrics_;
    mutable std::mutex mutex_;  // guards workers_, tokens_ and names_: a reload changes them
    std::shared_ptr<const Workers> workers_ = std::make_shared<Workers>();
    std::vector<ApiToken> tokens_;
    std::shared_ptr<const CameraNames> names_;
    HttpServer http_;
    HttpRoutes<Endpoint> routes_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> followers_{0};  // events streams open
};

}  // namespace nocta
