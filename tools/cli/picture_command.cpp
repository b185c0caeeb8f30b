// nocta-cli picture FILE: a frame file judged as the service judges a camera's frame, no line.
#include "cli_line.h"
#include "commands.h"
#include "exit_codes.h"
#include "picture/picture_json.h"
#include "picture_options.h"

#include <QFileInfo>
#include <QJsonDocument>

namespace nocta::cli {

// The words between percent signs are markers that withPictureHelp() fills from the problem and
// threshold tables, so the lists follow the tables. A "%1" must not be written here, as
// commandHelp() would put the list of named commands in its place.
const char* const kPictureHelp =
    "Usage: nocta-cli picture FILE [--baseline FILE] [--baseline-settings FILE.json]\n"
    "                         [--settings FILE.json] [--previous FILE] [--rows N] [--json]\n"
    "                         [thresholds]\n"
    "\n"
    "Judges a saved frame (BMP, PNG...) as the line service and check --picture judge a\n"
    "camera's: it measures the picture and names its problems, with no line at all:\n"
    "%problems%"
    "Measures: mean grey level, contrast (standard deviation), the shares of pixels near\n"
    "black (0..15) and near white (240..255), focus (the spread of the Laplacian of the\n"
    "picture smoothed by 1 pixel); against the baseline the similarity (correlation of\n"
    "the pictures in blocks of 4 x 4, 1 for the same view) and the focus ratio (focus per\n"
    "unit of contrast, against the baseline's); against the previous frame the change\n"
    "(mean difference of the grey levels). blurred and moved are judged only with a\n"
    "baseline, frozen only with a previous frame; none of them of a dark, bright or flat\n"
    "picture, whose figures say nothing of focus or view.\n"
    "\n"
    "  --baseline FILE    the camera's reference frame: the view as it should be\n"
    "  --baseline-settings FILE.json\n"
    "                     the settings the baseline was taken at, a profile file\n"
    "                     (nocta-cli profile save); then blurred and moved are judged only\n"
    "                     when --settings gives the same exposure, gain and night stages\n"
    "  --settings FILE.json\n"
    "                     the settings FILE was taken at, a profile file\n"
    "  --previous FILE    the frame of the camera's previous check\n"
    "  --rows N           the first N rows only (4 to 288), as a partial check takes them\n"
    "  --json             the report as one JSON object on one line\n"
    "%picture-options%"
    "\n"
    "Exit status 0 when the frame has no problem; 1 when it has one; 2 when a file cannot be\n"
    "read or an argument is wrong; 11 when a settings file cannot be read or is refused.\n";

// The options that runPicture reads for itself are added to the shared ones. "json" has no value
// name: it is a plain flag, and only its presence is asked for.
QList<QCommandLineOption> pictureOptions() {
    return sharedPictureOptions() +
           makeOptions({{"settings", "FILE.json"}, {"previous", "FILE"}, {"json"}});
}

// The line options are ignored, as no port is opened. Arguments are checked first, then the
// baseline and thresholds are loaded, then the frame and what belongs to it; the first failure
// ends the command before anything goes to stdout.
int runPicture(const LineOptions& /*line*/, const CommandArgs& args) {
    const auto refuse = [](const QString& why) {
        return usageError(QStringLiteral("picture"), why);
    };
    PictureOptions options;
    if (QString error; !readPictureOptions(args, options, error)) {
        return refuse(error);
    }
    // value(0) gives an empty string when no word was typed, which the check for a missing file
    // below catches.
    const QString file = args.words().value(0);
    const QString settingsFile = args.value("settings");
    const QString previousFile = args.value("previous");
    const bool json = args.has("json");
    if (args.words().size() > 1) {
        return refuse(QStringLiteral("unknown argument ") + args.words()[1]);
    }
    if (file.isEmpty()) {
        return refuse(QStringLiteral("name the frame file to judge"));
    }

    PictureCheck check;
    // The problem brings its own exit code, since a refused settings file and an unreadable
    // picture end differently.
    if (const auto problem = loadPictureInputs(options, check)) {
        complain(problem->message);
        return problem->code;
    }
    QString why;
    const auto frame = readFrameFile(file, why);
    if (!frame) {
        complain(QStringLiteral("cannot judge %1: %2").arg(file, why));
        return kUsage;
    }
    // The row count is still zero here when --rows was not given. The settings stay empty unless
    // --settings fills them just below.
    check.frame = {*frame, options.rows, std::nullopt};
    if (!settingsFile.isEmpty()) {
        check.frame.settings = loadProfile(settingsFile, why);
        // A settings file that was named but cannot be used ends the command. Judging without it
        // would quietly weaken the comparison the user asked for.
        if (!check.frame.settings) {
            complain(QStringLiteral("cannot use the settings %1: %2").arg(settingsFile, why));
            return kProfileRefused;
        }
    }
    // The file was named on purpose, so a missing one is an error here, unlike check's
    // --last-frame, which may not exist yet.
    if (!previousFile.isEmpty()) {
        const auto previous = readFrameFile(previousFile, why);
        if (!previous) {
            complain(QStringLiteral("cannot use the previous frame %1: %2").arg(previousFile, why));
            return kUsage;
        }
        check.previous = PictureFrame{*previous, 0, std::nullopt};
    }

    const PictureReport report = judgePicture(check);
    if (json) {
        // The report knows only the picture, so the file name is added here, as it was typed. The
        // compact form keeps the object on one line, and a script can read one report per line.
        QJsonObject object = pictureReportJson(report);
        object.insert(QStringLiteral("file"), file);
        say(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    } else {
        const PictureMeasures& m = report.measures;
        say(QStringLiteral("%1: %2 x %3, %4")
                .arg(file)
                .arg(m.area.width())
                .arg(m.area.height())
                .arg(report.problems.empty() ? QStringLiteral("no problems")
                                             : problemsText(report)));
        say(QStringLiteral("  ") + measuresText(m));
        // One of the two figures is enough to print the line, and the other then shows as a dash.
        // Without a baseline figure the line is left out.
        if (report.similarity || report.focusRatio) {
            say(QStringLiteral("  against the baseline: similarity %1, focus ratio %2")
                    .arg(report.similarity ? QString::number(*report.similarity, 'f', 3)
                                           : QStringLiteral("-"),
                         report.focusRatio ? QString::number(*report.focusRatio, 'f', 3)
                                           : QStringLiteral("-")));
        }
        // Tested for presence, not for its value: a change of 0.00 is a real result, that of two
        // identical frames, and is printed.
        if (report.change) {
            say(QStringLiteral("  change since the previous frame: %1")
                    .arg(QString::number(*report.change, 'f', 2)));
        }
        // Prints nothing when no comparison was skipped for a reason worth telling.
        if (const QString skipped = notJudgedSummary(report); !skipped.isEmpty()) {
            say(QStringLiteral("  not judged: ") + skipped);
        }
    }
    // The same in both output forms, so a script that reads the JSON can still branch on the
    // status. kFailed means here that the picture has a problem, not that the command broke down.
    return report.problems.empty() ? kOk : kFailed;
}

}  // namespace nocta::cli
