// The share tracker on the wire parser against the one before it, on the recorded exchanges:
// each call at the port fed to both as a share client's bytes and the line's, their answers
// compared after it. Prints every difference.
#include "legacy_share_tracker.h"
#include "service/share_tracker.h"
#include "support/traffic_recording.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>

namespace nocta::test {
namespace {

// Differences are printed and counted but do not fail the test. A recording that cannot be opened
// or parsed does, and it ends the run there, because both checks are ASSERTs. Files are taken in
// name order, so repeated runs print their lines in the same order.
TEST(TrackerComparison, OnTheRecordings) {
    const QDir dir(QStringLiteral(NOCTA_CORPUS_DIR));
    int differences = 0;
    int compared = 0;
    for (const QString& name : dir.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString error;
        const auto calls = readTrafficLog(QString::fromUtf8(file.readAll()), error);
        ASSERT_TRUE(calls) << qPrintable(error);
        ShareTracker now;
        LegacyShareTracker before;
        // Call times are milliseconds from this base, shared by both trackers: a call at 250 ms is
        // put to each as one hour and 250 ms.
        const ShareTracker::Clock::time_point t0{std::chrono::hours(1)};
        for (const TrafficCall& call : *calls) {
            const auto at = t0 + std::chrono::milliseconds(call.ms);
            switch (call.kind) {
                // A port opened or closed starts both trackers afresh. The continue goes on to the
                // loop's next call, so resets are neither compared nor counted.
                case TrafficCall::Opened:
                case TrafficCall::Closed:
                    now.reset();
                    before.reset();
                    continue;
                case TrafficCall::Purge:
                    now.purged();
                    before.purged();
                    break;
                case TrafficCall::Write:
                    now.clientBytes(call.bytes, at);
                    before.clientBytes(call.bytes, at);
                    break;
                case TrafficCall::Read:
                case TrafficCall::Dropped:
                    now.lineBytes(call.bytes, at);
                    before.lineBytes(call.bytes, at);
                    break;
                case TrafficCall::LineSettings:
                case TrafficCall::Note:
                    continue;
            }
            ++compared;
            const auto say = [&](const char* what, auto a, auto b) {
                if (a != b) {
                    ++differences;
                    std::printf("%s line %d: %s new %d, old %d  (%s)\n", qPrintable(name),
                                call.line, what, static_cast<int>(a), static_cast<int>(b),
                                qPrintable(call.meaning.left(60)));
                }
            };
            say("open", now.open(at), before.open(at));
            say("awaitingLine", now.awaitingLine(), before.awaitingLine());
            say("midRequest", now.midRequest(), before.midRequest());
            say("frameOpen", now.frameOpen(), before.frameOpen());
            // Taking an answer clears it, so each tracker is asked exactly once per compared call,
            // in the arguments. Asking only one side would leave the two out of step for later
            // calls.
            say("answered", now.takeAnswered(), before.takeAnswered());
            // No speed asked becomes 0, so the optional can be compared and printed as a plain
            // number.
            say("speedAsked", now.takeSpeedAsked().value_or(0),
                before.takeSpeedAsked().value_or(0));
        }
    }
    std::printf("%d calls compared, %d differences\n", compared, differences);
}

}  // namespace
}  // namespace nocta::test
