#include "session/speed_probe.h"

#include "session/camera_reply.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace nocta {

namespace {
// The line stays quiet this long at each speed before the request, as after a speed change: the
// garbage the camera heard from the try before is behind it, and no byte of this try goes out
// while the port is still settling at the new speed.
constexpr unsigned long kSettleMs = 100;
}  // namespace

ProbeOutcome probeSpeed(const LineSession::Running& line, std::span<const std::int32_t> speeds,
                        Addressing addressing, const ProbeHooks& hooks) {
    ProbeOutcome outcome;
    if (!line) {
        outcome.end = ProbeEnd::Busy;
        return outcome;
    }
    LineSession& session = line.session();
    if (session.closing()) {
        outcome.end = ProbeEnd::Closed;
        return outcome;
    }
    if (!session.linkOpen()) {
        outcome.end = ProbeEnd::PortClosed;
        return outcome;
    }
    TSerialLink& link = *session.link();
    const std::int32_t start = link.baudRate();
    const auto tryAt = [&](std::int32_t speed) {
        QElapsedTimer clock;
        clock.start();
        link.SetBaudRate(speed);  // reopens the port at the speed
        QThread::msleep(kSettleMs);
        const ReadbackResult reply = session.readSettings(line, addressing);
        SpeedTry tried{speed, isCameraReply(session, reply), clock.elapsed()};
        outcome.tries.push_back(tried);
        if (hooks.tried) {
            hooks.tried(tried);
        }
        if (tried.answered) {
            outcome.settings = reply.settings;
        }
        return tried.answered;
    };

    if (link.speedFixed()) {
        // Whatever speed is asked for, the line runs at the server's: trying others would only
        // say the same thing six times.
        tryAt(start);
        outcome.end = ProbeEnd::SpeedFixed;
        return outcome;
    }
    std::vector<std::int32_t> order{start};
    std::copy_if(speeds.begin(), speeds.end(), std::back_inserter(order),
                 [start](std::int32_t s) { return s != start; });
    const int total = static_cast<int>(order.size());
    outcome.end = ProbeEnd::NoAnswer;
    for (int i = 0; i < total; ++i) {
        if (hooks.stopRequested && hooks.stopRequested()) {
            outcome.end = ProbeEnd::Stopped;
            break;
        }
        if (hooks.progress) {
            hooks.progress(order[i], i, total);
        }
        if (!session.pumpAndGoOn(hooks.pump)) {
            outcome.end = ProbeEnd::Closed;
            return outcome;
        }
        if (!session.linkOpen()) {
            outcome.end = ProbeEnd::PortClosed;
            break;
        }
        if (tryAt(order[i])) {
            outcome.end = ProbeEnd::Found;
            outcome.speed = order[i];
            return outcome;
        }
        if (!session.linkOpen()) {
            outcome.end = ProbeEnd::PortClosed;
            break;
        }
    }
    link.SetBaudRate(start);
    return outcome;
}

}  // namespace nocta
