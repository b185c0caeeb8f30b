/*
 * Turns the status board's cameras and lines, and the HTTP port's counters once they are set, into
 * Prometheus metric families. Collect declares the families empty, adds samples while it walks the
 * cameras and then the lines, and at the end moves them into one list in a fixed order. The
 * setting families come from settingFamilies and their samples from settingSeries, joined by
 * family name. Families are built afresh on each call, so a sample not added this time is gone
 * from the result. scrape writes the same list as text.
 */
#include "service/service_metrics.h"

#include "service/setting_metrics.h"

#include <prometheus/text_serializer.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace nocta {

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;
using Labels = std::vector<ClientMetric::Label>;

std::string text(const QString& s) {
    return s.toStdString();
}

MetricFamily family(const char* name, const char* help, MetricType type) {
    MetricFamily f;
    f.name = name;
    f.help = help;
    f.type = type;
    return f;
}

// Adds one sample to a family. The family's type picks the field that is filled, because the
// serializer reads the counter field of a counter and the gauge field of a gauge. A type other
// than Counter is stored as a gauge.
void add(MetricFamily& f, Labels labels, double value) {
    ClientMetric m;
    // Callers can append labels in any order: line followed by kind comes out as kind, line.
    std::sort(labels.begin(), labels.end());  // as a registry writes them: by name
    m.label = std::move(labels);
    if (f.type == MetricType::Counter) {
        m.counter.value = value;
    } else {
        m.gauge.value = value;
    }
    f.metric.push_back(std::move(m));
}

// The labels shared by every camera sample, so that the series of one camera can be joined on
// address and line.
Labels where(const CameraStatus& c) {
    return {{"address", std::to_string(c.address)}, {"line", text(c.line)}};
}

// Takes the labels by value and returns the longer copy, so the caller's set stays as it was and
// can be used for the next sample.
Labels with(Labels labels, const char* name, std::string value) {
    labels.push_back({name, std::move(value)});
    return labels;
}

}  // namespace

// The board is kept by reference, not copied, so it must outlive this object.
ServiceMetrics::ServiceMetrics(const StatusBoard& board, QString version)
    : board_(board), version_(text(version)) {}

// Walks the board once for cameras and once for lines, changing no member. A family that gets no
// samples is still in the result.
std::vector<MetricFamily> ServiceMetrics::Collect() const {
    auto up = family("nocta_camera_up", "1 when the camera's last poll got a valid settings reply",
                     MetricType::Gauge);
    auto lastReply = family("nocta_camera_last_reply_timestamp_seconds",
                            "When the camera last answered a poll, in seconds since the epoch",
                            MetricType::Gauge);
    auto lastPoll = family("nocta_camera_last_poll_timestamp_seconds",
                           "When the camera was last polled, answered or not, in seconds since "
                           "the epoch",
                           MetricType::Gauge);
    auto info =
        family("nocta_camera_info", "The camera's name, as the names file gives it (always 1)",
               MetricType::Gauge);
    // One family a setting, from the settings table.
    std::vector<MetricFamily> settings;
    // Positions in the vector are kept rather than pointers, since the vector can move its
    // elements while it grows.
    std::map<std::string, std::size_t> settingIndex;
    for (const SettingFamily& f : settingFamilies()) {
        // The size before push_back is the index the new family is about to get, so this line has
        // to come first.
        settingIndex[f.name] = settings.size();
        settings.push_back(family(f.name.c_str(), f.help.c_str(), MetricType::Gauge));
    }
    auto match =
        family("nocta_camera_profile_match",
               "1 when the camera holds every setting of its line's profile", MetricType::Gauge);
    auto restores = family("nocta_camera_profile_restores_total",
                           "Times the service put the profile back on the camera, by result",
                           MetricType::Counter);
    auto mismatch = family("nocta_camera_profile_mismatch",
                           "1 for a profile setting the camera holds otherwise", MetricType::Gauge);
    auto mean = family("nocta_camera_picture_mean",
                       "The last checked picture's mean grey level, 0 to 255", MetricType::Gauge);
    auto contrast =
        family("nocta_camera_picture_contrast",
               "The last checked picture's contrast: the standard deviation of its grey "
               "levels",
               MetricType::Gauge);
    auto focus = family("nocta_camera_picture_focus",
                        "The last checked picture's focus: the standard deviation of its Laplacian",
                        MetricType::Gauge);
    auto similarity =
        family("nocta_camera_picture_similarity",
               "The last checked picture's likeness to the camera's baseline, -1 to 1, "
               "while a baseline applies",
               MetricType::Gauge);
    auto problem = family("nocta_camera_picture_problem",
                          "1 when the last picture check found this problem", MetricType::Gauge);
    auto problemChecks =
        family("nocta_camera_picture_problem_checks",
               "Picture checks in a row that found this problem", MetricType::Gauge);
    auto checked = family("nocta_camera_picture_check_timestamp_seconds",
                          "When the camera's picture was last checked, in seconds since the epoch",
                          MetricType::Gauge);
    for (const CameraStatus& c : board_.cameras()) {
        add(up, where(c), c.up ? 1 : 0);
        add(info, with(where(c), "name", text(c.name)), 1);
        // A check time of 0 means no check has been made; the camera then has no picture samples
        // at all, rather than zeros that would read as a black picture.
        if (c.picture && c.picture->checkedMs > 0) {
            const PictureReport& r = c.picture->report;
            add(mean, where(c), r.measures.mean);
            add(contrast, where(c), r.measures.contrast);
            add(focus, where(c), r.measures.focus);
            // Left out when there is no similarity, because 0 is a real value within -1 to 1.
            if (r.similarity) {
                add(similarity, where(c), *r.similarity);
            }
            // Each problem in the table gets a sample, 0 when it was not found, so a series does
            // not vanish when its problem clears.
            for (const ProblemInfo& p : problemTable()) {
                // The word is copied by its length, so it needs no terminating zero.
                const std::string word = std::string(p.word.data(), p.word.size());
                add(problem, with(where(c), "problem", word), r.has(p.problem) ? 1 : 0);
                const auto run = c.picture->runs.find(p.problem);
                // A problem without an entry in runs has a run of 0 checks.
                add(problemChecks, with(where(c), "problem", word),
                    run == c.picture->runs.end() ? 0 : run->second);
            }
            add(checked, where(c), static_cast<double>(c.picture->checkedMs) / 1000.0);
        }
        // The board keeps milliseconds and the metric is in seconds: 1500 becomes 1.5, as the cast
        // comes before the division. A time of 0 means no reply yet and is left out, or it would
        // show as 1970.
        if (c.lastReplyMs > 0) {
            add(lastReply, where(c), static_cast<double>(c.lastReplyMs) / 1000.0);
        }
        if (c.lastPollMs > 0) {
            add(lastPoll, where(c), static_cast<double>(c.lastPollMs) / 1000.0);
        }
        // Setting, restore and profile samples all depend on the board holding settings for the
        // camera; without them there is nothing to compare with a profile.
        if (c.settings) {
            for (const SettingSeries& s : settingSeries(*c.settings)) {
                // settingSeries must name only families that settingFamilies listed, since at()
                // throws on an unknown name. An empty state means the setting has one series,
                // which then carries no state label.
                add(settings[settingIndex.at(s.family)],
                    s.state.empty() ? where(c) : with(where(c), "state", s.state), s.value);
            }
            for (const auto& [result, n] : c.restores) {
                add(restores, with(where(c), "result", result), n);
            }
            // Without a profile the match is left out, because an empty difference list would
            // otherwise read as a full match.
            if (c.hasProfile) {
                add(match, where(c), c.differences.empty() ? 1 : 0);
                // Only settings that differ get a sample, with the value 1. Once a setting agrees
                // again its series is missing from the next scrape, not 0.
                for (const SettingDifference& d : c.differences) {
                    add(mismatch, with(where(c), "setting", text(d.name)), 1);
                }
            }
        }
    }

    auto lineUp = family("nocta_line_up", "1 while the line's port is open", MetricType::Gauge);
    auto transactions = family("nocta_line_transactions_total", "Transactions on the line, by kind",
                               MetricType::Counter);
    auto failures = family("nocta_line_transaction_failures_total",
                           "Transactions on the line that failed, by kind and reason (silent, "
                           "bad_reply, port_closed, refused, abandoned, stopped)",
                           MetricType::Counter);
    auto cycle = family("nocta_line_poll_cycle_seconds",
                        "How long the last round of polls over every camera of the line took",
                        MetricType::Gauge);
    auto busy = family("nocta_line_busy",
                       "1 while the line takes no request for this reason: a frame holds it, or a "
                       "share client",
                       MetricType::Gauge);
    auto opens =
        family("nocta_line_opens_total", "Times the line's port was opened", MetricType::Counter);
    auto openFailures = family("nocta_line_open_failures_total",
                               "Attempts to open the line's port that failed", MetricType::Counter);
    auto client =
        family("nocta_line_client_connected",
               "1 while a client uses the line through its share port", MetricType::Gauge);
    auto clientSeconds =
        family("nocta_line_client_seconds_total",
               "How long share clients held the line, counted as they leave", MetricType::Counter);
    auto pictureSeconds = family("nocta_line_picture_seconds_total",
                                 "Line time spent on picture checks", MetricType::Counter);
    auto pictureInterval =
        family("nocta_line_picture_interval_seconds",
               "How often each camera's picture is checked (PictureSeconds)", MetricType::Gauge);
    auto delayed = family("nocta_line_polls_delayed_total",
                          "Polls that came due while the share client held the line and waited "
                          "for its quiet",
                          MetricType::Counter);
    for (const LineStatus& l : board_.lines()) {
        const Labels line{{"line", text(l.name)}};
        add(lineUp, line, l.open ? 1 : 0);
        // The board counts transactions by kind and result. The total of a kind adds up all its
        // results, failures included: 90 ok and 3 silent give 93 transactions and 3 failures with
        // the reason silent.
        std::map<std::string, double> byKind;
        for (const auto& [key, n] : l.transactions) {
            byKind[key.first] += n;
            if (key.second != "ok") {
                add(failures, with(with(line, "kind", key.first), "reason", key.second), n);
            }
        }
        for (const auto& [kind, n] : byKind) {
            add(transactions, with(line, "kind", kind), n);
        }
        // 0 means no round has been timed yet, so no sample is given.
        if (l.lastCycleSeconds > 0) {
            add(cycle, line, l.lastCycleSeconds);
        }
        // Both reasons are written each time, so at most one of them is 1, and both are 0 when
        // busy holds neither word.
        for (const char* reason : {"frame", "client"}) {
            add(busy, with(line, "reason", reason), l.busy == QLatin1String(reason) ? 1 : 0);
        }
        // Two different numbers with similar names: pictureLineSeconds is the line time used so
        // far and goes to the counter, while the line's pictureSeconds is the interval, where 0
        // means no checks.
        if (l.pictureSeconds > 0) {
            add(pictureSeconds, line, l.pictureLineSeconds);
            add(pictureInterval, line, l.pictureSeconds);
        }
        add(opens, line, l.opens);
        add(openFailures, line, l.openFailures);
        // Only a line with a share port has the client series. An empty client means that nobody
        // is connected to it.
        if (!l.share.isEmpty()) {
            add(client, line, l.client.isEmpty() ? 0 : 1);
            add(clientSeconds, line, l.clientSeconds);
            add(delayed, line, l.pollsDelayed);
        }
    }

    // The value is always 1; the version itself is in the label.
    auto build = family("nocta_build_info", "The service's version", MetricType::Gauge);
    add(build, {{"version", version_}}, 1);

    std::vector<MetricFamily> out;
    // This list alone sets the order of the output, and a family declared above but not named here
    // would not be put out.
    for (MetricFamily* f : {&up,
                            &info,
                            &lastReply,
                            &lastPoll,
                            &match,
                            &mismatch,
                            &restores,
                            &mean,
                            &contrast,
                            &focus,
                            &similarity,
                            &problem,
                            &problemChecks,
                            &checked,
                            &lineUp,
                            &transactions,
                            &failures,
                            &cycle,
                            &busy,
                            &opens,
                            &openFailures,
                            &pictureSeconds,
                            &pictureInterval,
                            &client,
                            &clientSeconds,
                            &delayed,
                            &build}) {
        out.push_back(std::move(*f));
        // The setting families follow the poll times. Only the address of f is compared, so it
        // does not matter that the family has just been moved from.
        if (f == &lastPoll) {
            for (MetricFamily& s : settings) {
                out.push_back(std::move(s));
            }
        }
    }
    // Null until setHttp is called, and the HTTP families are then absent as a whole. The counters
    // are read through this pointer at each scrape, so they must live as long as it is set.
    if (http_ != nullptr) {
        auto requests =
            family("nocta_http_requests_total", "HTTP requests taken", MetricType::Counter);
        // Each counter is loaded on its own, so the numbers of one scrape need not belong to the
        // same instant.
        add(requests, {}, static_cast<double>(http_->requests.load()));
        auto abandoned = family("nocta_http_abandoned_total",
                                "Requests whose client left before the answer; the answer was "
                                "dropped",
                                MetricType::Counter);
        add(abandoned, {}, static_cast<double>(http_->abandoned.load()));
        auto closed = family("nocta_http_connections_closed_total",
                             "Connections the service closed: a head or body not sent in time "
                             "(timeout), or idle ones let go for new clients (evicted)",
                             MetricType::Counter);
        // One family with two samples: cutSlow counts the timeouts, cutIdle the idle connections
        // let go.
        add(closed, {{"reason", "timeout"}}, static_cast<double>(http_->cutSlow.load()));
        add(closed, {{"reason", "evicted"}}, static_cast<double>(http_->cutIdle.load()));
        auto connections =
            family("nocta_http_connections", "HTTP connections open now", MetricType::Gauge);
        add(connections, {}, http_->connections.load());
        for (MetricFamily* f : {&requests, &abandoned, &closed, &connections}) {
            out.push_back(std::move(*f));
        }
    }
    return out;
}

// Collects anew on each call and keeps no text between calls.
std::string ServiceMetrics::scrape() const {
    std::ostringstream out;
    prometheus::TextSerializer().Serialize(out, Collect());
    return out.str();
}

}  // namespace nocta
