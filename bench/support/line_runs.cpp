/*
 * Times a camera line through a fresh LineSession per call, with the port opened before any clock
 * starts. Both timing functions reach the device through a link factory that maps COM1 to it. One
 * measures a single frame download, the other a series of settings readbacks.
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

// The returned factory holds its own copy of the device name, so it does not depend on the
// caller's string.
LineSession::LinkFactory com1(const QString& device) {
    return [device] {
        return createSerialLink(fixedPortNames(
            PortNames(std::map<QString, QString>{{QStringLiteral("COM1"), device}})));
    };
}

}  // namespace

std::optional<std::pair<double, int>> timeFrame(const QString& device, int baud, const char* who) {
    LineSession session(com1(device));
    if (!session.openPort(QStringLiteral("COM1"), baud)) {
        std::fprintf(stderr, "%s does not open: %s\n", who,
                     session.link()->openFailure().toUtf8().constData());
        return std::nullopt;
    }
    QElapsedTimer clock;
    clock.start();
    const DownloadOutcome outcome = runFrameDownload(session, {}, 0, {});
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    // A block read short on a starved machine is asked for again: the frame is whole.
    if (outcome.end != DownloadEnd::Complete) {
        std::fprintf(stderr, "%s: %d blocks, %d resends\n", who, outcome.blocks, outcome.retries);
        return std::nullopt;
    }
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
        // Runs ahead of the clock, so its time is not counted.
        if (before) {
            before();
        }
        QElapsedTimer clock;
        clock.start();
        // A readback without settings adds no figure, so the result can hold fewer than n entries;
        // 1,500,000 ns is stored as 1.5.
        if (session.readSettings({}).settings) {
            out.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
    }
    return out;
}

}  // namespace nocta::bench
