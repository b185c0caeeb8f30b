/*
 * Sets gauges and counters in one Prometheus registry and renders them as text for a scrape. An
 * update finds or creates its series by labels, because Add returns the existing metric when the
 * label set is already there. Line updates need no bookkeeping here and lean on the library's own
 * locking. Camera series can come and go, so camera() keeps the gauge pointers it set in series_,
 * under mutex_. The next camera() call uses them to remove what was not set again, and
 * forgetCamera() to remove the rest.
 */
#include "service/service_metrics.h"

#include "service/setting_samples.h"

#include <prometheus/text_serializer.h>

#include <sstream>

namespace nocta {

namespace {

std::string text(const QString& s) {
    return s.toStdString();
}

}  // namespace

// The families are references into the registry, so registry_ has to be built before them. Members
// are initialised in the order the class declares them, so registry_ must stay declared ahead of
// the families.
ServiceMetrics::ServiceMetrics(const QString& version)
    : registry_(std::make_shared<prometheus::Registry>()),
      cameraUp_(prometheus::BuildGauge()
                    .Name("nocta_camera_up")
                    .Help("1 when the camera's last poll got a valid settings reply")
                    .Register(*registry_)),
      lastReply_(prometheus::BuildGauge()
                     .Name("nocta_camera_last_reply_timestamp_seconds")
                     .Help("When the camera last answered a poll, in seconds since the epoch")
                     .Register(*registry_)),
      setting_(prometheus::BuildGauge()
                   .Name("nocta_camera_setting")
                   .Help("A setting the camera's last settings reply carried")
                   .Register(*registry_)),
      profileMatch_(prometheus::BuildGauge()
                        .Name("nocta_camera_profile_match")
                        .Help("1 when the camera holds every setting of its line's profile")
                        .Register(*registry_)),
      profileMismatch_(prometheus::BuildGauge()
                           .Name("nocta_camera_profile_mismatch")
                           .Help("1 for a profile setting the camera holds otherwise")
                           .Register(*registry_)),
      lineUp_(prometheus::BuildGauge()
                  .Name("nocta_line_up")
                  .Help("1 while the line's port is open")
                  .Register(*registry_)),
      transactions_(prometheus::BuildCounter()
                        .Name("nocta_line_transactions_total")
                        .Help("Transactions on the line by kind and result")
                        .Register(*registry_)),
      pollCycle_(prometheus::BuildGauge()
                     .Name("nocta_line_poll_cycle_seconds")
                     .Help("How long the last round of polls over every camera of the line took")
                     .Register(*registry_)),
      buildInfo_(prometheus::BuildGauge()
                     .Name("nocta_build_info")
                     .Help("The service's version")
                     .Register(*registry_)),
      clientConnected_(prometheus::BuildGauge()
                           .Name("nocta_line_client_connected")
                           .Help("1 while a client uses the line through its share port")
                           .Register(*registry_)),
      clientSeconds_(prometheus::BuildCounter()
                         .Name("nocta_line_client_seconds_total")
                         .Help("How long share clients held the line, counted as they leave")
                         .Register(*registry_)),
      pollsDelayed_(prometheus::BuildCounter()
                        .Name("nocta_line_polls_delayed_total")
                        .Help("Polls that came due while the share client held the line and "
                              "waited for its quiet")
                        .Register(*registry_)) {
    // A gauge holds only a number, so the version travels as a label on a constant 1.
    buildInfo_.Add({{"version", text(version)}}).Set(1);
}

void ServiceMetrics::lineUp(const QString& line, bool up) {
    lineUp_.Add({{"line", text(line)}}).Set(up ? 1 : 0);
}

// Each combination of line, kind and result is a counter of its own, created at 0 and raised to 1
// by its first call. A combination that has not happened yet is absent from a scrape, not 0.
void ServiceMetrics::transaction(const QString& line, const char* kind, const char* result) {
    transactions_.Add({{"line", text(line)}, {"kind", kind}, {"result", result}}).Increment();
}

void ServiceMetrics::pollCycle(const QString& line, double seconds) {
    pollCycle_.Add({{"line", text(line)}}).Set(seconds);
}

// The two bare Add calls create the line's client counters at 0 when they are missing. On later
// calls they return the existing counters and leave their counts alone.
void ServiceMetrics::clientConnected(const QString& line, bool connected) {
    clientConnected_.Add({{"line", text(line)}}).Set(connected ? 1 : 0);
    // Present from the start, so that a rate over them has a beginning.
    clientSeconds_.Add({{"line", text(line)}});
    pollsDelayed_.Add({{"line", text(line)}});
}

void ServiceMetrics::clientHeld(const QString& line, double seconds) {
    clientSeconds_.Add({{"line", text(line)}}).Increment(seconds);
}

void ServiceMetrics::pollDelayed(const QString& line) {
    pollsDelayed_.Add({{"line", text(line)}}).Increment();
}

// Works as a difference between two polls: each series set now is taken out of the old map, so
// what is left there is stale. With "a" and "b" in the old map and only "a" in the new reply, "b"
// is left over and its gauge is removed.
void ServiceMetrics::camera(const CameraStatus& camera) {
    // Only the up gauge carries the name as well. The other series can be found again from line
    // and address alone, which is all forgetCamera() is given.
    const Labels where{{"line", text(camera.line)}, {"address", std::to_string(camera.address)}};
    Labels named = where;
    named["name"] = text(camera.name);
    // Held to the end, so that no other camera() or forgetCamera() call removes a gauge whose
    // pointer is still in use here.
    const std::lock_guard lock(mutex_);
    CameraSeries& series = series_[{camera.line, camera.address}];
    series.up = &cameraUp_.Add(named);
    series.up->Set(camera.up ? 1 : 0);
    // Without a reply time no series is made, instead of one that points at 1970. Milliseconds
    // become seconds with their fraction kept: 1500 gives 1.5.
    if (camera.lastReplyMs > 0) {
        lastReply_.Add(where).Set(static_cast<double>(camera.lastReplyMs) / 1000.0);
    }
    // A poll without settings leaves the setting and profile series at their last values; only the
    // up gauge and the reply time tell how old they are.
    if (!camera.settings) {
        return;
    }
    std::map<std::string, prometheus::Gauge*> settings;
    for (const SettingSample& sample : settingSamples(*camera.settings)) {
        Labels labels = where;
        labels["setting"] = text(sample.setting);
        prometheus::Gauge& gauge = setting_.Add(labels);
        gauge.Set(sample.value);
        settings[labels["setting"]] = &gauge;
        series.settings.erase(labels["setting"]);
    }
    // A series the reply no longer carries (titles set by hand, then automatic) goes.
    for (const auto& [name, gauge] : series.settings) {
        // Remove destroys the gauge, so the pointers left in the old map must not be used again;
        // the move below replaces that map at once.
        setting_.Remove(gauge);
    }
    series.settings = std::move(settings);
    if (!camera.hasProfile) {
        return;
    }
    // No difference at all counts as a match, so one differing setting is enough for 0.
    profileMatch_.Add(where).Set(camera.differences.empty() ? 1 : 0);
    std::map<std::string, prometheus::Gauge*> mismatches;
    for (const SettingDifference& d : camera.differences) {
        Labels labels = where;
        labels["setting"] = text(d.name);
        prometheus::Gauge& gauge = profileMismatch_.Add(labels);
        // A mismatch series exists only with the value 1. When the setting agrees again its series
        // is removed below, not set to 0.
        gauge.Set(1);
        mismatches[labels["setting"]] = &gauge;
        series.mismatches.erase(labels["setting"]);
    }
    for (const auto& [name, gauge] : series.mismatches) {
        profileMismatch_.Remove(gauge);
    }
    series.mismatches = std::move(mismatches);
}

void ServiceMetrics::forgetCamera(const QString& line, int address) {
    const Labels where{{"line", text(line)}, {"address", std::to_string(address)}};
    const std::lock_guard lock(mutex_);
    if (lastReply_.Has(where)) {
        // Remove wants the gauge's pointer, and Add returns the existing one for these labels. The
        // Has check before it keeps Add from creating a series just to remove it.
        lastReply_.Remove(&lastReply_.Add(where));
    }
    if (profileMatch_.Has(where)) {
        profileMatch_.Remove(&profileMatch_.Add(where));
    }
    const auto series = series_.find({line, address});
    if (series == series_.end()) {
        return;
    }
    if (series->second.up != nullptr) {
        cameraUp_.Remove(series->second.up);
    }
    for (const auto& [name, gauge] : series->second.settings) {
        setting_.Remove(gauge);
    }
    for (const auto& [name, gauge] : series->second.mismatches) {
        profileMismatch_.Remove(gauge);
    }
    // Comes last, because the loops above read the gauge pointers out of this entry.
    series_.erase(series);
}

// Does not take mutex_, so a scrape during camera() may show some of the camera's new values
// beside old ones.
std::string ServiceMetrics::scrape() const {
    std::ostringstream out;
    prometheus::TextSerializer().Serialize(out, registry_->Collect());
    return out.str();
}

}  // namespace nocta
