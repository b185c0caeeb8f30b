/*
 * Holds what the picture command and check --picture share: their options, the loading of what a
 * frame is compared with, and the wording of a report. readPictureOptions() gathers the arguments
 * without opening a file, and loadPictureInputs() then turns them into a PictureCheck ready for a
 * frame. Option names, help and error texts are built from the threshold and problem tables, so
 * these stay in step with the tables. Failures come back as a text or a code for the caller to
 * report, and nothing is printed here.
 */
#include "picture_options.h"

#include "capture/frame_image.h"
#include "capture/frame_import.h"
#include "commands.h"
#include "exit_codes.h"
#include "protocol/named_commands.h"

#include <QStringList>

#include <algorithm>

namespace nocta::cli {

namespace {

QString decimal(double v, int digits) {
    return QString::number(v, 'f', digits);
}

// Drops trailing zeros, so that a default of 0.50 is listed as 0.5, where decimal() keeps a fixed
// number of digits.
QString tableNumber(double v) {
    return QString::number(v, 'g', 6);
}

}  // namespace

QList<QCommandLineOption> sharedPictureOptions() {
    QList<QCommandLineOption> out =
        makeOptions({{"baseline", "FILE"}, {"baseline-settings", "FILE.json"}, {"rows", "N"}});
    // Each threshold in the table becomes an option that takes a value. The empty string is the
    // description, which this tool does not need because it writes its own help.
    for (const ThresholdInfo& t : thresholdTable()) {
        out << QCommandLineOption(QString(t.name), QString(), QStringLiteral("N"));
    }
    return out;
}

// Fills `options` as it goes, so after a false return it may be half filled and should be dropped.
// An option that was not given leaves its field at the default.
bool readPictureOptions(const CommandArgs& args, PictureOptions& options, QString& error) {
    if (!args.takeNonEmpty("baseline", options.baseline, "a file", error) ||
        !args.takeNonEmpty("baseline-settings", options.baselineSettings, "a file", error)) {
        return false;
    }
    if (args.has("rows")) {
        const auto rows = readNumber(args.value("rows"), kBlockRows, kFrameHeight);
        if (!rows) {
            error = QStringLiteral("--rows needs a number of rows, %1 to %2")
                        .arg(kBlockRows)
                        .arg(kFrameHeight);
            return false;
        }
        options.rows = *rows;
    }
    for (const ThresholdInfo& t : thresholdTable()) {
        if (args.has(QString(t.name))) {
            // Kept as typed, together with the option's name. The number is parsed and checked
            // against its range later, by readThresholds(), which can then name the option in its
            // message.
            options.thresholds.emplace_back(thresholdOption(t), args.value(QString(t.name)));
        }
    }
    return true;
}

// A help text without the two markers comes back unchanged, so commandHelp() can pass every
// command's text through here.
QString withPictureHelp(QString help) {
    QString problems;
    for (const ProblemInfo& p : problemTable()) {
        problems += QStringLiteral("  ") + QString(p.word).leftJustified(9) +
                    wrapped(problemMeaning(p.problem), 11);
    }
    QString thresholds = QStringLiteral("\nThresholds, where each problem begins:\n");
    for (const ThresholdInfo& t : thresholdTable()) {
        // The columns have to agree with the indent given to wrapped(): 2 spaces and 22 for the
        // option make 24 here, as 2 and 9 make 11 for the problems above.
        thresholds += QStringLiteral("  ") +
                      (thresholdOption(t) + QStringLiteral(" N")).leftJustified(22) +
                      wrapped(QStringLiteral("%1 (default %2, %3 to %4; noctad.ini: %5)")
                                  .arg(QString::fromUtf8(t.meaning), tableNumber(t.byDefault),
                                       tableNumber(t.low), tableNumber(t.high), thresholdKey(t)),
                              24);
    }
    return help.replace(QLatin1String("%problems%"), problems)
        .replace(QLatin1String("%picture-options%"), thresholds);
}

std::optional<QImage> readFrameFile(const QString& path, QString& why) {
    ImportedFrame frame;
    const bool read = loadGreyFrame(path, frame, why);
    // Tested before the loader's own result: a file that is cut short is refused even if its rows
    // could be read, since the missing ones would be judged as part of the picture. The message
    // then says how many rows there are.
    if (frame.truncated) {
        why = QStringLiteral("the file is cut short (%1 of %2 rows)")
                  .arg(frame.truncated->inFile)
                  .arg(frame.truncated->total);
        return std::nullopt;
    }
    if (!read) {
        return std::nullopt;
    }
    return frame.image;
}

// An empty result means success. On a problem `check` may already hold the new thresholds, so the
// caller should give it up.
std::optional<InputProblem> loadPictureInputs(const PictureOptions& options, PictureCheck& check) {
    const auto read = readThresholds(options.thresholds);
    if (const auto* problem = std::get_if<ThresholdProblem>(&read)) {
        return InputProblem{kUsage, problem->text()};
    }
    check.thresholds = std::get<PictureThresholds>(read);
    // Settings alone have nothing to describe, so the pair is checked before a file is opened.
    if (!options.baselineSettings.isEmpty() && options.baseline.isEmpty()) {
        return InputProblem{kUsage, QStringLiteral("--baseline-settings belongs to a --baseline")};
    }
    if (options.baseline.isEmpty()) {
        return std::nullopt;
    }
    QString why;
    const auto baseline = readFrameFile(options.baseline, why);
    if (!baseline) {
        return InputProblem{
            kUsage, QStringLiteral("cannot use the baseline %1: %2").arg(options.baseline, why)};
    }
    PictureFrame frame{*baseline, 0, std::nullopt};
    if (!options.baselineSettings.isEmpty()) {
        frame.settings = loadProfile(options.baselineSettings, why);
        if (!frame.settings) {
            return InputProblem{kProfileRefused,
                                QStringLiteral("cannot use the baseline's settings %1: %2")
                                    .arg(options.baselineSettings, why)};
        }
    }
    // Handed over only once its settings have loaded too, so a baseline in `check` never lacks
    // settings that were asked for.
    check.baseline = std::move(frame);
    return std::nullopt;
}

// Spaces around a word are allowed and repeats collapse in the set: "dark, moved,dark" gives two
// problems. One unknown word refuses the whole list, as dropping it would quietly turn a critical
// alarm into a warning.
std::optional<std::set<Problem>> readCriticalProblems(const QString& words, QString& error) {
    std::set<Problem> out;
    for (const QString& word : words.split(QLatin1Char(','))) {
        const auto problem = problemNamed(word.trimmed());
        if (!problem) {
            QStringList known;
            for (const ProblemInfo& p : problemTable()) {
                known << QString(p.word);
            }
            error = QStringLiteral("--critical takes problem words (%1), not \"%2\"")
                        .arg(known.join(QStringLiteral(", ")), word);
            return std::nullopt;
        }
        out.insert(*problem);
    }
    return out;
}

// Gives an empty string for a picture without problems; the callers write "no problems" in its
// place.
QString problemsText(const PictureReport& report) {
    QStringList parts;
    for (const Problem p : report.problems) {
        parts << QStringLiteral("%1 (%2)").arg(problemWord(p), problemMeaning(p));
    }
    return parts.join(QStringLiteral("; "));
}

QString measuresText(const PictureMeasures& m) {
    // The shares are fractions and are shown as percentages: 0.1234 becomes 12.34.
    return QStringLiteral("mean %1, contrast %2, near black %3 %, near white %4 %, focus %5")
        .arg(decimal(m.mean, 1), decimal(m.contrast, 2), decimal(100 * m.nearBlack, 2),
             decimal(100 * m.nearWhite, 2), decimal(m.focus, 2));
}

QString notJudgedSummary(const PictureReport& report) {
    // Problems left for the same reason are named together: "blurred, moved: ...".
    std::vector<std::pair<QStringList, QString>> groups;
    // A vector, not a map, so the reasons appear in the order the report first names them.
    for (const NotJudged& n : report.notJudged) {
        switch (n.reason) {
            case NotJudgedReason::otherSettings:
            case NotJudgedReason::unknownSettings:
            case NotJudgedReason::otherSize:
            case NotJudgedReason::baselineUnusable:
                break;
            default:
                // Goes on with the next entry of the loop, while `break` only leaves the switch
                // and lets the entry be grouped.
                continue;  // nothing given to compare with, or a problem found already says why
        }
        const QString why = notJudgedText(n);
        // Compares the finished text, not the reason code, so entries are joined only when they
        // would read the same. If blurred comes first with a text and moved follows with the same
        // one, moved is added to blurred's group.
        const auto same = std::find_if(groups.begin(), groups.end(),
                                       [&why](const auto& g) { return g.second == why; });
        if (same != groups.end()) {
            same->first << problemWord(n.problem);
        } else {
            groups.emplace_back(QStringList{problemWord(n.problem)}, why);
        }
    }
    QStringList parts;
    for (const auto& [problems, why] : groups) {
        parts << problems.join(QStringLiteral(", ")) + QStringLiteral(": ") + why;
    }
    return parts.join(QStringLiteral("; "));
}

}  // namespace nocta::cli
