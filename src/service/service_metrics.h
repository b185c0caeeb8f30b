#pragma once

#include "service/status_board.h"

#include <QString>

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace nocta {

// The service's metrics in a prometheus-cpp registry. The lines' threads set them as polls end;
// a scrape serialises the registry and never waits for a line.
class ServiceMetrics {
public:
    explicit ServiceMetrics(const QString& version);

    void lineUp(const QString& line, bool up);
    void transaction(const QString& line, const char* kind, const char* result);
    void pollCycle(const QString& line, double seconds);
    // The share port's client: connected or not, how long it held the line, polls it delayed.
    void clientConnected(const QString& line, bool connected);
    void clientHeld(const QString& line, double seconds);
    void pollDelayed(const QString& line);
    // The camera's series from what its last poll saw.
    void camera(const CameraStatus& camera);

    // Removes every series of a camera the line no longer has (a bus scan left it out).
    void forgetCamera(const QString& line, int address);

    // The text format of everything in the registry.
    std::string scrape() const;

private:
    using Labels = std::map<std::string, std::string>;
    // The camera's own series, removed whole when its settings series change set.
    struct CameraSeries {
        prometheus::Gauge* up = nullptr;  // its labels carry the camera's name
        std::map<std::string, prometheus::Gauge*> settings;
        std::map<std::string, prometheus::Gauge*> mismatches;
    };

    std::shared_ptr<prometheus::Registry> registry_;
    prometheus::Family<prometheus::Gauge>& cameraUp_;
    prometheus::Family<prometheus::Gauge>& lastReply_;
    prometheus::Family<prometheus::Gauge>& setting_;
    prometheus::Family<prometheus::Gauge>& profileMatch_;
    prometheus::Family<prometheus::Gauge>& profileMismatch_;
    prometheus::Family<prometheus::Gauge>& lineUp_;
    prometheus::Family<prometheus::Counter>& transactions_;
    prometheus::Family<prometheus::Gauge>& pollCycle_;
    prometheus::Family<prometheus::Gauge>& buildInfo_;
    prometheus::Family<prometheus::Gauge>& clientConnected_;
    prometheus::Family<prometheus::Counter>& clientSeconds_;
    prometheus::Family<prometheus::Counter>& pollsDelayed_;

    std::mutex mutex_;  // guards series_, and a camera's series while they change
    std::map<std::pair<QString, int>, CameraSeries> series_;
};

}  // namespace nocta
