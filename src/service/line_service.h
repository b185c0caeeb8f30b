#pragma once

#include "service/line_worker.h"
#include "service/service_config.h"
#include "service/service_metrics.h"
#include "service/status_board.h"

#include <QByteArray>
#include <QObject>

#include <map>
#include <memory>
#include <vector>

class QHttpServer;
class QHttpServerRequest;

namespace nocta {

// The line service: a worker per line and the HTTP server in front of them, on the thread that
// creates it (the program's event loop).
class LineService {
public:
    explicit LineService(ServiceConfig config);
    ~LineService();
    LineService(const LineService&) = delete;
    LineService& operator=(const LineService&) = delete;

    // Listens and starts the lines. False, with the reason, when the address cannot be had.
    bool start(QString& error);
    // The port listened on (the one the configuration named, or the system's pick for 0).
    quint16 port() const { return port_; }

    // Whether the request carries the service's token (compared in constant time).
    bool authorized(const QHttpServerRequest& request) const;

private:
    void addRoutes();
    LineWorker* worker(const QString& name) const;

    ServiceConfig config_;
    StatusBoard board_;
    ServiceMetrics metrics_;
    std::vector<std::unique_ptr<LineWorker>> workers_;
    std::unique_ptr<QHttpServer> http_;
    QByteArray tokenHash_;
    quint16 port_ = 0;
};

// Whether two byte strings are equal, taking the same time wherever they differ.
bool sameToken(const QByteArray& given, const QByteArray& expectedHash);

}  // namespace nocta
