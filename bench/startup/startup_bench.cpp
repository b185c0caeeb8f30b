// Prints how long the panel takes to start as a new user sees it: from the exec of the program to
// its main window mapped on the X server (run under xvfb-run), against a bare Qt program that
// shows one empty QWidget, measured in the same run, in pairs, in Russian and in English. The
// same window with one label is measured too: the first text on screen (the font set-up) is paid
// by any window that says something, before anything of the panel's own.
//   nocta-startup-bench [PAIRS] [OTHER]     (default 15 pairs)
// OTHER, another build of the panel (say, of the previous commit), is started in the same rounds
// and reported against the same bare window, so that two builds compare under one load.
// The panel talks to the virtual camera as COM1, as on a desk. Figures only; nothing here is a
// pass or fail.
#include "support/bench_figures.h"
#include "support/bench_help.h"
#include "support/paced_camera.h"

#include <QCoreApplication>
#include <QString>

#include <xcb/xcb.h>

#include <spawn.h>
#include <sys/wait.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// Watches the X server for top-level windows being mapped.
class MapWatch {
public:
    MapWatch() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~MapWatch() { xcb_disconnect(connection_); }
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    bool start() {
        if (xcb_connection_has_error(connection_)) {
            return false;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        return true;
    }

    // The time the next window is mapped, or nothing when none is within `limit`.
    std::optional<Clock::time_point> nextMap(Clock::duration limit) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(
                xcb_poll_for_event(connection_), &std::free);
            if (!event) {
                if (xcb_connection_has_error(connection_)) {
                    return std::nullopt;
                }
                struct timespec pause {
                    0, 100'000
                };
                nanosleep(&pause, nullptr);
                continue;
            }
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
                return Clock::now();
            }
        }
        return std::nullopt;
    }

private:
    xcb_connection_t* connection_;
};

// One start: exec, the first window mapped, then the program ended. Milliseconds, or -1.
double oneStart(MapWatch& watch, const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& arg : command) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const auto started = Clock::now();
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        return -1;
    }
    const auto mapped = watch.nextMap(std::chrono::seconds(10));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // Whatever else it mapped meanwhile is not the next run's.
    while (watch.nextMap(std::chrono::milliseconds(20))) {
    }
    return mapped ? Ms(*mapped - started).count() : -1;
}

void report(const char* language, const std::vector<double>& panel, const std::vector<double>& bare,
            const std::vector<double>& text, const std::vector<double>& other) {
    const auto least = [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    };
    const double p = nocta::bench::median(panel);
    const double b = nocta::bench::median(bare);
    const double t = nocta::bench::median(text);
    std::printf(
        "%s: panel median %.1f ms (min %.1f), bare QWidget median %.1f ms (min %.1f), "
        "ratio %.2fx (at the minimum %.2fx) over %zu pairs\n",
        language, p, least(panel), b, least(bare), nocta::bench::ratio(p, b),
        nocta::bench::ratio(least(panel), least(bare)), panel.size());
    std::printf(
        "%s: a bare QWidget with one label median %.1f ms (min %.1f); the panel against "
        "it %.2fx\n",
        language, t, least(text), nocta::bench::ratio(p, t));
    if (!other.empty()) {
        const double o = nocta::bench::median(other);
        std::printf(
            "%s: the other build median %.1f ms (min %.1f), ratio %.2fx against the empty "
            "window, %.2fx against the one with a label; this one against it %.3fx\n",
            language, o, least(other), nocta::bench::ratio(o, b), nocta::bench::ratio(o, t),
            nocta::bench::ratio(p, o));
    }
}

}  // namespace

constexpr const char* kUsage =
    "usage: nocta-startup-bench [PAIRS] [OTHER]   (default 15 pairs; under xvfb-run -a)\n"
    "  OTHER: another build of the panel, started in the same rounds\n";

int main(int argc, char** argv) {
    if (nocta::bench::helpAsked(argc, argv, kUsage)) {
        return 0;
    }
    char* end = nullptr;
    const long pairsAsked = argc > 1 ? std::strtol(argv[1], &end, 10) : 15;
    if (argc > 3 || (argc > 1 && (*end != '\0' || pairsAsked < 1 || pairsAsked > 10000))) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const int pairs = static_cast<int>(pairsAsked);
    const std::string otherPanel = argc > 2 ? argv[2] : "";
    QCoreApplication app(argc, argv);
    MapWatch watch;
    if (!watch.start()) {
        std::fprintf(stderr, "no X server: run under xvfb-run -a\n");
        return 1;
    }
    nocta::bench::PacedCamera camera(9600);
    if (!camera.startForPanel()) {
        return 1;
    }
    std::printf("load average: %s\n", nocta::bench::loadLine().c_str());
    for (const char* language : {"ru", "en"}) {
        std::vector<double> panel;
        std::vector<double> bare;
        std::vector<double> text;
        std::vector<double> other;
        for (int pair = 0; pair < pairs; ++pair) {
            const double b = oneStart(watch, {NOCTA_BARE_WINDOW_EXE});
            const double p = oneStart(watch, {NOCTA_EXE, "--language", language});
            const double t = oneStart(watch, {NOCTA_BARE_WINDOW_EXE, "--text"});
            if (b < 0 || p < 0 || t < 0) {
                std::fprintf(stderr, "a window did not map within 10 s\n");
                return 1;
            }
            bare.push_back(b);
            panel.push_back(p);
            text.push_back(t);
            if (!otherPanel.empty()) {
                const double o = oneStart(watch, {otherPanel, "--language", language});
                if (o < 0) {
                    std::fprintf(stderr, "%s did not map within 10 s\n", otherPanel.c_str());
                    return 1;
                }
                other.push_back(o);
            }
        }
        report(language, panel, bare, text, other);
    }
    std::printf("load average: %s\n", nocta::bench::loadLine().c_str());
    return 0;
}
