/*
 * Runs the grab command: downloads one frame or a timed series and writes each to a file. The
 * command line becomes a GrabPlan, and the first file name is checked before the port is opened.
 * The camera's settings are then read once, because every download needs the night-field position
 * for its first wait. In the loop, hooks paint the arriving blocks into an image and move the
 * progress bar; the outcome is then turned into an exit code and the rows that came are saved. A
 * failed frame leaves its code in `verdict` while the series goes on, but a lost port, an
 * unwritable file or Ctrl+C ends it.
 */
#include "capture/frame_image.h"
#include "cli_line.h"
#include "commands.h"
#include "exit_codes.h"
#include "frame_file.h"
#include "interrupt.h"
#include "progress_bar.h"
#include "protocol/command_codes.h"
#include "session/frame_download.h"
#include "session/frame_series.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <optional>

namespace nocta::cli {

// Fixed text, so its figures have to be kept in step with the code by hand; 72 blocks of four rows
// make the 288 rows of a frame.
const char* const kGrabHelp =
    "Usage: nocta-cli grab [FILE] [--every SECONDS] [--count N] [line options]\n"
    "\n"
    "Downloads one frame (752 x 288, 8-bit grey) exactly as the panel's \"Загрузить кадр\"\n"
    "button does: 72 blocks of four rows, each checked and answered next or resend, up to\n"
    "20 resends. It first reads the camera's settings once, so that the wait for the\n"
    "frame's start byte allows for the night-mode fields, as the panel's does. FILE is\n"
    "written in the format its name asks for: the panel's 8-bit BMP for .bmp (or no\n"
    "suffix), else PNG, JPEG... through Qt's image writers; the default is\n"
    "Nocta_A<address>_1.bmp in the current directory. The name and its folder are checked\n"
    "before anything is sent. A file is written whole or not at all, and replaces a\n"
    "file or a symbolic link of its name, never a folder, a device or a pipe. On a\n"
    "terminal a progress bar shows the rows received, the rate and the time left. Ctrl+C\n"
    "stops the download after the read under way (at most one block's time-out, 6.1 s)\n"
    "and keeps the rows that came.\n"
    "\n"
    "  --every SECONDS  a series: a frame every SECONDS (from the start of one to the\n"
    "                   start of the next), until --count frames or Ctrl+C\n"
    "  --count N        a series of N frames (with no --every: one after another)\n"
    "In a series the files are numbered: FILE night.png gives night_1.png, night_2.png...\n"
    "and none is written over: a name already taken gets -2, -3... (night_1-2.png).\n"
    "A failed frame does not end a series; a port that fails or a file that cannot be\n"
    "written does.\n"
    "\n"
    "A camera may pause in the middle of a block for up to a second (a USB adapter, a busy\n"
    "PC, a serial server on a slow link): the rest of the block is waited for, then the\n"
    "block is asked for again. One that stops for longer and sends nothing after being\n"
    "asked again ends the frame, saying in which block it stopped.\n"
    "\n"
    "Exit status 0 when every frame came whole; 6 when the port went away; 7 when the\n"
    "camera did not answer (no start byte, or silence in the middle of a frame), 8 when it\n"
    "answered wrongly (another start byte, or 20 bad blocks), 9 when a file could not be\n"
    "written, 130 after Ctrl+C; in a series, the status of the first frame that failed.\n"
    "The rows that did arrive are written; a frame of which no row came writes no file.\n";

namespace {

// At 8 bits a pixel a row has as many bytes as pixels; the progress bar is given this along with
// the row count.
constexpr int kRowBytes = kFrameWidth;

// What the command line asks for. `series` decides more than the count: it also turns on numbered
// names and keeps existing files from being replaced.
struct GrabPlan {
    QString file;
    SeriesPlan frames{0, 1};  // count 0: until Ctrl+C
    bool series = false;
};

// No option gives one plain frame; "--count 3" three with no pause; "--every 5" a frame every 5000
// ms without end; "--every 5 --count 1" a series of one, with a numbered name. "--count 1" alone
// is still a single frame.
std::optional<GrabPlan> readPlan(const CommandArgs& args, const LineOptions& options,
                                 QString& error) {
    GrabPlan plan;
    const bool countGiven = args.has("count");
    const bool everyGiven = args.has("every");
    if (everyGiven) {
        bool ok = false;
        const double s = args.value("every").toDouble(&ok);
        if (!ok || !(s >= 0.0 && s <= SeriesPlan::kMaxIntervalSeconds)) {  // also refuses nan
            error = QStringLiteral("--every needs a number of seconds, 0 to %1")
                        .arg(SeriesPlan::kMaxIntervalSeconds);
            return std::nullopt;
        }
        // Converted only after the range check, since a double too large for the integer type has
        // no defined result. Fractions of a millisecond are dropped: 2.5 gives 2500.
        plan.frames.intervalMs = static_cast<std::int64_t>(s * 1000.0);
    }
    if (countGiven) {
        const auto n = readNumber(args.value("count"), 1, SeriesPlan::kMaxCount);
        if (!n) {
            error =
                QStringLiteral("--count needs a number from 1 to %1").arg(SeriesPlan::kMaxCount);
            return std::nullopt;
        }
        plan.frames.count = *n;
    }
    // The only word allowed is the file name; the second one is the one reported.
    if (args.words().size() > 1) {
        error = QStringLiteral("unknown argument ") + args.words()[1];
        return std::nullopt;
    }
    plan.file = args.words().value(0);
    // Without --count the plan would keep its default of one frame.
    if (everyGiven && !countGiven) {
        plan.frames.count = 0;
    }
    plan.series = everyGiven || plan.frames.count != 1;
    // The series name has no "_1" because seriesFileName adds the number: for address 5 both forms
    // begin with Nocta_A5_1.bmp. With no address the name says 0, the same as for address 0.
    if (plan.file.isEmpty()) {
        plan.file = plan.series
                        ? QStringLiteral("Nocta_A%1.bmp").arg(options.address.value_or(0))
                        : QStringLiteral("Nocta_A%1_1.bmp").arg(options.address.value_or(0));
    }
    return plan;
}

// What became of one frame, as an exit code, with a message when it failed. The port is still
// open: a port gone away is said by the caller.
int frameVerdict(const DownloadOutcome& outcome, LineSession& session, const QString& name) {
    // Whole blocks only: 10 blocks of four are reported as row 40.
    const int rows = outcome.blocks * kBlockRows;
    switch (outcome.end) {
        case DownloadEnd::Complete:
            return kOk;
        case DownloadEnd::Stopped:
            complain(
                rows > 0
                    ? QStringLiteral("%1: stopped after row %2").arg(name).arg(rows)
                    : QStringLiteral("%1: stopped before any row came; nothing written").arg(name));
            return kInterrupted;
        case DownloadEnd::RetryLimit:
            complain(QStringLiteral("%1: 20 blocks came wrong; stopped after row %2")
                         .arg(name)
                         .arg(rows));
            return kBadReply;
        case DownloadEnd::LineFailed:
            // An empty text means plain silence between blocks rather than a stop inside one; the
            // exit code is the same for both.
            if (const QString why = downloadStallText(outcome); !why.isEmpty()) {
                // It stopped in the middle of a block, past what a pause may last.
                complain(QStringLiteral("%1: %2, after row %3").arg(name, why).arg(rows));
            } else {
                complain(
                    QStringLiteral("%1: the camera fell silent after row %2").arg(name).arg(rows));
            }
            return kNoAnswer;
        case DownloadEnd::StartFailed:
            // A status of 0 or more means that a byte did arrive but was the wrong one. RxBuf[0]
            // still holds it because nothing has been exchanged since, and it is shown with two
            // digits, 5 as 0x05.
            if (session.link() != nullptr && session.link()->status() >= 0) {
                complain(QStringLiteral("%1: start byte %2 where 0xAA belongs; nothing written")
                             .arg(name)
                             .arg(QStringLiteral("0x%1").arg(session.RxBuf[0], 2, 16,
                                                             QLatin1Char('0'))));
                return kBadReply;
            }
            complain(
                QStringLiteral("%1: no answer to the frame request; nothing written").arg(name));
            return kNoAnswer;
        // The caller deals with a closed port before calling this, so these two only fall through
        // to the general port failure, without a message.
        case DownloadEnd::Closed:
        case DownloadEnd::Busy:  // not in the tool, whose transactions run one after another
            break;
    }
    return kPortFailed;
}

// Waits `ms`, pumping events, unless interrupted.
void waitFor(std::int64_t ms) {
    // `ms` must not be -1, which Qt takes as a deadline that never comes; 0 returns at once.
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && !interrupted()) {
        pumpEvents();
        // Sleeps in slices of at most 50 ms, so that Ctrl+C and a vanished device are noticed
        // soon: 120 ms is waited as about 50, 50 and 20.
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(deadline.remainingTime(), 50)));
    }
}

}  // namespace

// The names must be the ones readPlan asks for; both options take a value.
QList<QCommandLineOption> grabOptions() {
    return makeOptions({{"every", "SECONDS"}, {"count", "N"}});
}

int runGrab(const LineOptions& options, const CommandArgs& args) {
    QString error;
    const auto plan = readPlan(args, options, error);
    if (!plan) {
        return usageError(QStringLiteral("grab"), error);
    }
    // A file that cannot be written is found out now, not after minutes on the line.
    if (const int code = checkFrameFile(seriesFileName(plan->file, 1, plan->series), plan->series);
        code != kOk) {
        return code;
    }
    CliLine line(options);
    if (const int code = line.open(); code != kOk) {
        return code;
    }
    LineSession& session = line.session();
    // The camera needs longer for its start byte while it gathers night fields.
    int fieldsPosition = 0;
    const ReadbackResult settings = line.readSettings();
    // A failed readback does not end the command: the frame is still tried, with position 0 and a
    // warning that says so.
    if (settings.settings) {
        fieldsPosition = settings.settings->fields.position;
    } else {
        complain(QStringLiteral("no settings from the camera %1; the frame's start byte is "
                                "awaited as for night fields 0")
                     .arg(line.cameraText(options.speed)));
    }

    // The code of the first frame that failed: frames ending 0, 7, 0, 8 leave 7.
    int verdict = kOk;
    FrameSeries series(plan->frames);
    QElapsedTimer clock;
    // Started after the settings are read, so that time is not counted. The series gets all its
    // times from this one clock.
    clock.start();
    while (series.more()) {
        // Also catches a Ctrl+C that cut short the wait after the previous frame. An earlier
        // failure keeps its code.
        if (interrupted()) {
            verdict = verdict == kOk ? kInterrupted : verdict;
            break;
        }
        const int number = series.start(clock.elapsed());
        // The device may have gone during the wait, so the port is looked at again before each
        // frame.
        if (const int code = line.portStillOpen(); code != kOk) {
            return verdict == kOk ? code : verdict;
        }
        const QString name = seriesFileName(plan->file, number, plan->series);
        // A new image for each frame, so that rows which never arrive cannot show those of the
        // frame before.
        QImage frame = makeGreyFrame();
        ProgressBar bar;
        bar.start(kFrameHeight);
        QString note;
        DownloadHooks hooks;
        hooks.pump = pumpEvents;
        hooks.stopRequested = interrupted;
        // Of the status texts only the resend count is used: "Retry=3" becomes "resends 3", which
        // the next painted block shows beside the bar.
        hooks.status = [&](const QString& text, Tone) {
            if (text.startsWith(QLatin1String("Retry="))) {
                note = QStringLiteral("resends ") + text.mid(6);
            }
        };
        hooks.paint = [&](int firstRow, std::span<const std::uint8_t, kBlockPixels> pixels) {
            paintBlock(frame, firstRow, pixels);
            // Counts the rows finished, not the row begun: a block that starts at row 8 moves the
            // bar to 12.
            bar.update(firstRow + kBlockRows, QStringLiteral("rows"), kRowBytes, note);
        };
        const DownloadOutcome outcome = runFrameDownload(
            session, [&line] { return line.addressing(); },
            [fieldsPosition] { return fieldsPosition; }, hooks);
        bar.clear();
        // Settled before frameVerdict is called, as that function takes the port to be open.
        const bool portGone = outcome.end == DownloadEnd::Closed || !session.linkOpen();
        const int code = portGone ? kPortFailed : frameVerdict(outcome, session, name);
        // Saved before a lost port is dealt with, so the rows that came are kept in that case too.
        if (outcome.keep()) {
            QString savedAs;
            if (!saveFrame(frame, name, plan->series, savedAs, error)) {
                complain(QStringLiteral("cannot write %1: %2").arg(savedAs, error));
                return kFileNotWritten;
            }
            say(QStringLiteral("%1: %2 of %3 rows in %4 s%5")
                    .arg(savedAs)
                    .arg(outcome.blocks * kBlockRows)
                    .arg(kFrameHeight)
                    .arg(outcome.elapsedMs / 1000.0, 0, 'f', 2)
                    .arg(outcome.retries > 0 ? QStringLiteral(", %1 resends").arg(outcome.retries)
                                             : QString()));
        }
        if (portGone) {
            line.portStillOpen();  // says that it went away
            return verdict == kOk ? kPortFailed : verdict;
        }
        if (verdict == kOk) {
            verdict = code;
        }
        // The code is already in `verdict` unless an earlier failure holds it; here only the
        // series has to end.
        if (code == kInterrupted) {
            break;
        }
        // Asked again here so that there is no wait after the last frame.
        if (series.more()) {
            waitFor(series.msToNext(clock.elapsed()));
        }
    }
    return verdict;
}

}  // namespace nocta::cli
