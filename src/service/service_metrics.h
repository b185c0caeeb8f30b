#pragma once

#include "service/http_server.h"
#include "service/status_board.h"

#include <QString>

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

#include <string>
#include <vector>

namespace nocta {

// The service's metrics, built at each scrape from the status board and the HTTP port's
// counters: nothing is written twice, and a scrape never waits for a line.
class ServiceMetrics : public prometheus::Collectable {
public:
    ServiceMetrics(const StatusBoard& board, QString version);

    // The HTTP port whose counters are shown, once it runs.
    void setHttp(const HttpServer::Counters* counters) { http_ = counters; }

    std::vector<prometheus::MetricFamily> Collect() const override;
    // The text format of everything collected.
    std::string scrape() const;

private:
    const StatusBoard& board_;
    std::string version_;
    const HttpServer::Counters* http_ = nullptr;
};

}  // namespace nocta
