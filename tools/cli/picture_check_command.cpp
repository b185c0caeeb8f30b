// nocta-cli check --picture: one frame downloaded and judged, answered as a monitoring plugin.
#include "capture/bmp_file.h"
#include "capture/frame_image.h"
#include "cli_line.h"
#include "commands.h"
#include "exit_codes.h"
#include "files/atomic_file.h"
#include "frame_file.h"
#include "interrupt.h"
#include "picture_options.h"
#include "session/camera_reply.h"
#include "session/frame_download.h"
#include "session/frame_rows.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <set>

namespace nocta::cli {

namespace {

struct PictureCheckArgs {
    PictureOptions picture;
    QString lastFrame;           // --last-frame FILE
    std::set<Problem> critical;  // --critical WORDS
};

// Returns nothing on the first mistake, with the reason in `error`. The caller then answers
// UNKNOWN, since a wrong argument says nothing about the camera.
std::optional<PictureCheckArgs> readArgs(const CommandArgs& args, QString& error) {
    PictureCheckArgs out;
    if (!readPictureOptions(args, out.picture, error)) {
        return std::nullopt;
    }
    if (!args.words().isEmpty()) {
        error = QStringLiteral("unknown argument ") + args.words().front();
        return std::nullopt;
    }
    if (!args.takeNonEmpty("last-frame", out.lastFrame, "a file", error)) {
        return std::nullopt;
    }
    // Without --critical the set stays empty, and each problem found is a warning.
    if (args.has("critical")) {
        const auto critical = readCriticalProblems(args.value("critical"), error);
        if (!critical) {
            return std::nullopt;
        }
        out.critical = *critical;
    }
    return out;
}

int unknown(const QString& why) {
    return pluginUnknown(why);
}

// For faults of the camera itself, a silent one or one that gives no full frame. Faults of the
// arguments, the files or the port go through unknown().
int critical(const QString& why) {
    say(QStringLiteral("NOCTA CRITICAL - ") + why);
    return kPluginCritical;
}

QString perfNumber(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

// A threshold as it was set: 20, 0.7, 0.05.
QString limit(double v) {
    // Six significant digits also hide binary rounding: 100 * 0.07 is 7.000000000000001 as a
    // double and prints as 7.
    return QString::number(v, 'g', 6);
}

// The figures as performance data, each with its problem's threshold as the warning range in
// the plugins' notation ("8:" is below 8, "90" above 90).
QString perfData(const QString& cam, const PictureReport& r, const PictureThresholds& t,
                 qint64 ms) {
    const PictureMeasures& m = r.measures;
    // The fields are value, warning, critical, minimum and maximum. Critical stays empty because
    // --critical picks problems by name and sets no second threshold. The mean has a limit on both
    // sides, so thresholds of 20 and 235 would give "20:235". The shares are fractions and are
    // scaled by 100 together with their thresholds.
    QStringList perf{
        QStringLiteral("'%1_mean'=%2;%3:%4;;0;255")
            .arg(cam, perfNumber(m.mean, 2), limit(t.darkMean), limit(t.brightMean)),
        QStringLiteral("'%1_contrast'=%2;%3:;;0")
            .arg(cam, perfNumber(m.contrast, 2), limit(t.flatContrast)),
        QStringLiteral("'%1_near_black'=%2%;%3;;0;100")
            .arg(cam, perfNumber(100 * m.nearBlack, 2), limit(100 * t.darkShare)),
        QStringLiteral("'%1_near_white'=%2%;%3;;0;100")
            .arg(cam, perfNumber(100 * m.nearWhite, 2), limit(100 * t.brightShare)),
        QStringLiteral("'%1_focus'=%2;;;0").arg(cam, perfNumber(m.focus, 3)),
    };
    // This figure and the next two exist only when there was something to compare with. They are
    // left out otherwise, as a zero would read as a real measurement.
    if (r.similarity) {
        perf << QStringLiteral("'%1_similarity'=%2;%3:;;-1;1")
                    .arg(cam, perfNumber(*r.similarity, 4), limit(t.movedSimilarity));
    }
    if (r.focusRatio) {
        perf << QStringLiteral("'%1_focus_ratio'=%2;%3:;;0")
                    .arg(cam, perfNumber(*r.focusRatio, 4), limit(t.blurredRatio));
    }
    if (r.change) {
        perf << QStringLiteral("'%1_change'=%2;%3:;;0")
                    .arg(cam, perfNumber(*r.change, 3), limit(t.frozenChange));
    }
    perf << QStringLiteral("'%1_frame_ms'=%2ms;;;0").arg(cam).arg(ms);
    return perf.join(QLatin1Char(' '));
}

// Why a download gave fewer rows than asked for.
QString missingFrame(const DownloadOutcome& outcome, int rows) {
    // The caller deals with an interrupt and a closed port before it asks, so what reaches the
    // default branch is reported as silence. The row named is the last one received: 10 blocks of
    // 4 rows give row 40.
    switch (outcome.end) {
        case DownloadEnd::StartFailed:
            return QStringLiteral("no frame: the camera did not start one");
        case DownloadEnd::RetryLimit:
            return QStringLiteral("no frame: 20 blocks came wrong, after row %1")
                .arg(outcome.blocks * kBlockRows);
        default:
            return QStringLiteral("no frame: the camera fell silent after row %1 of %2")
                .arg(outcome.blocks * kBlockRows)
                .arg(rows);
    }
}

}  // namespace

// Returns a plugin state, not one of the tool's exit statuses. Arguments, reference files and the
// target folder are checked before the port is opened, so a mistake there costs no time on the
// line.
int runPictureCheck(const LineOptions& options, const CommandArgs& args) {
    QString error;
    const auto plan = readArgs(args, error);
    if (!plan) {
        return unknown(error);
    }
    const auto cameras = camerasOf(options);
    if (cameras.size() != 1) {
        return unknown(
            QStringLiteral("check --picture takes one camera, not %1").arg(cameras.size()));
    }
    PictureCheck check;
    if (const auto problem = loadPictureInputs(plan->picture, check)) {
        return unknown(problem->message);
    }
    if (!plan->lastFrame.isEmpty()) {
        // A missing file is no mistake: the first run has no previous frame to compare with and
        // creates the file at its end, and the next run finds it there.
        if (QFileInfo::exists(plan->lastFrame)) {
            QString why;
            const auto last = readFrameFile(plan->lastFrame, why);
            if (!last) {
                return unknown(
                    QStringLiteral("cannot use the last frame %1: %2").arg(plan->lastFrame, why));
            }
            check.previous = PictureFrame{*last, 0, std::nullopt};
        }
        // Found out now, not after the frame's time on the line.
        const QFileInfo info(plan->lastFrame);
        if (QString why; !fileNameFree(plan->lastFrame, LinkRule::Replace, why) ||
                         !folderTakesFiles(info.absolutePath(), why)) {
            return unknown(
                QStringLiteral("cannot keep the frame in %1: %2").arg(plan->lastFrame, why));
        }
    }

    // A camera without an address is labelled cam0. The label starts the summary and each
    // performance data name, so changing it would break the series a monitoring system has stored.
    const QString cam = QStringLiteral("cam%1").arg(cameras[0].value_or(0));
    CliLine line(options);
    if (line.open() != kOk) {
        return unknown(QStringLiteral("cannot open the port: ") + line.openProblem());
    }
    LineSession& session = line.session();
    // The settings the frame is taken at, and the night fields the start byte waits for.
    const ReadbackResult reply = session.readSettings(line.addressing());
    // Tested before the reply, because a port that has gone also gives no answer, and that must
    // not be reported as a silent camera.
    if (reply.portClosed || !session.linkOpen()) {
        return unknown(QStringLiteral("the port %1 went away").arg(line.portText()));
    }
    if (!isCameraReply(session, reply)) {
        return critical(QStringLiteral("%1 silent").arg(cam));
    }
    check.frame.settings = profileFromReadback(*reply.settings);

    // Zero stands for "not given" and means the full height.
    const int rows = plan->picture.rows == 0 ? kFrameHeight : plan->picture.rows;
    const int blocksWanted = blocksForRows(rows);
    QImage frame = makeGreyFrame();
    DownloadHooks hooks;
    // The download calls this while it waits. Ctrl+C is polled through the next hook, so the
    // download ends by itself and returns here.
    hooks.pump = pumpEvents;
    hooks.stopRequested = [] { return interrupted(); };
    QElapsedTimer clock;
    clock.start();
    // The lambdas hold references to `line` and `reply`, which both outlive this call. The
    // position comes from the readback above, which is why the settings are read first.
    const DownloadOutcome outcome = downloadRows(
        session, rows, [&line] { return line.addressing(); },
        [&reply] { return reply.settings->fields.position; }, hooks, frame);
    // Read before judging and saving, so that frame_ms covers the download alone.
    const qint64 ms = clock.elapsed();
    // Comes before the block count: a download stopped by Ctrl+C is short too and would otherwise
    // be reported as a critical camera fault.
    if (interrupted()) {
        return unknown(QStringLiteral("interrupted"));
    }
    if (outcome.end == DownloadEnd::Closed || !session.linkOpen()) {
        return unknown(QStringLiteral("the port %1 went away").arg(line.portText()));
    }
    // A frame with fewer blocks than asked for is neither judged nor saved, so the last good frame
    // stays in place for the next run.
    if (outcome.blocks < blocksWanted) {
        return critical(cam + QLatin1Char(' ') + missingFrame(outcome, rows));
    }

    check.frame.image = frame;
    check.frame.rows = rows;
    const PictureReport report = judgePicture(check);
    // Saved whatever the verdict, so the next run compares with this frame even if it was dark.
    // Only the rows asked for are kept: --rows 40 writes a picture 40 rows high. If saving fails
    // the answer is UNKNOWN, although the picture has been judged.
    if (!plan->lastFrame.isEmpty()) {
        QString savedAs;
        if (!saveFrame(frame.copy(0, 0, kFrameWidth, rows), plan->lastFrame, false, savedAs,
                       error)) {
            return unknown(QStringLiteral("cannot keep the frame in %1: %2").arg(savedAs, error));
        }
    }

    // The worst problem sets the state, which relies on the plugin codes rising from OK through
    // warning to critical. With "--critical moved", a picture both blurred and moved ends
    // critical, and one only blurred ends as a warning.
    int state = kPluginOk;
    for (const Problem p : report.problems) {
        state =
            std::max<int>(state, plan->critical.count(p) != 0 ? kPluginCritical : kPluginWarning);
    }
    QString summary = cam + QStringLiteral(" picture");
    if (rows < kFrameHeight) {
        summary += QStringLiteral(", rows 1 to %1").arg(rows);
    }
    summary += QStringLiteral(": ") +
               (report.problems.empty() ? QStringLiteral("no problems") : problemsText(report));
    if (const QString skipped = notJudgedSummary(report); !skipped.isEmpty()) {
        summary += QStringLiteral("; not judged: ") + skipped;
    }
    // The bar separates the text for people from the performance data, as monitoring plugins write
    // it.
    say(QStringLiteral("NOCTA %1 - %2 | %3")
            .arg(QLatin1String(pluginStateWord(state)), summary,
                 perfData(cam, report, check.thresholds, ms)));
    return state;
}

}  // namespace nocta::cli
