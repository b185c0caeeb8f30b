/*
 * Times the camera exchange through the program's own session code, on whatever device path it is
 * given. Both timing functions build a LineSession on a link factory that offers the path as COM1,
 * and open the port before a clock starts, so opening is in no figure. One runs a single frame
 * download to its end; the other repeats settings reads on the port it holds open.
 */
#include "support/line_runs.h"

#include "link/link_factory.h"
#include "session/frame_download.h"
#include "session/line_session.h"

#include <QElapsedTimer>

#include <cstdio>
#include <map>

namespace nocta::bench {

namespace {

// The path is captured by value, so the factory stays valid after this call returns.
LineSession::LinkFactory com1(const QString& device) {
    return [device] {
        return createSerialLink(fixedPortNames(
            PortNames(std::map<QString, QString>{{QStringLiteral("COM1"), device}})));
    };
}

const char* endWord(DownloadEnd end) {
    switch (end) {
        case DownloadEnd::StartFailed:
            return "no start byte";
        case DownloadEnd::Complete:
            return "complete";
        case DownloadEnd::Stopped:
            return "stopped";
        case DownloadEnd::RetryLimit:
            return "resends ran out";
        case DownloadEnd::LineFailed:
            return "the line went quiet";
        case DownloadEnd::Closed:
            return "the port went away";
        case DownloadEnd::Busy:
            return "the line was busy";
    }
    return "?";
}

}  // namespace

std::optional<std::pair<double, int>> timeFrame(const QString& device, int baud, const char* who,
                                                std::string* why) {
    // Returns nullopt, which converts to the function's optional pair, so a failing branch can
    // report and leave in one statement.
    const auto failed = [who, why](const std::string& reason) {
        std::fprintf(stderr, "%s: %s\n", who, reason.c_str());
        if (why) {
            *why = reason;
        }
        return std::nullopt;
    };
    LineSession session(com1(device));
    if (!session.openPort(QStringLiteral("COM1"), baud)) {
        return failed("does not open: " + session.link()->openFailure().toStdString());
    }
    QElapsedTimer clock;
    clock.start();
    const DownloadOutcome outcome = runFrameDownload(session, {}, 0, {});
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    // A block read short on a starved machine is asked for again: the frame is whole.
    if (outcome.end != DownloadEnd::Complete) {
        return failed(std::string(endWord(outcome.end)) + " after " +
                      std::to_string(outcome.blocks) + " blocks, " +
                      std::to_string(outcome.retries) + " resends");
    }
    // The time includes the resends, so their count goes back with it for the caller to judge the
    // figure.
    return std::make_pair(seconds, outcome.retries);
}

std::vector<double> timeReadbacks(const QString& device, int baud, int n,
                                  const std::function<void()>& before) {
    std::vector<double> out;
    LineSession session(com1(device));
    if (!session.openPort(QStringLiteral("COM1"), baud)) {
        return out;
    }
    for (int i = 0; i < n; ++i) {
        // Runs ahead of the clock, so its own cost stays out of the sample.
        if (before) {
            before();
        }
        QElapsedTimer clock;
        clock.start();
        // A read that brings no settings adds nothing, so the result can be shorter than `n`;
        // 2,500,000 ns is kept as 2.5.
        if (session.readSettings({}).settings) {
            out.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
    }
    return out;
}

}  // namespace nocta::bench
