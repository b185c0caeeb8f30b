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

QString tableNumber(double v) {
    return QString::number(v, 'g', 6);
}

// `text` in lines of at most 80 columns, each but the first indented by `indent`; the first
// continues a line already `indent` long.
QString wrapped(const QString& text, int indent) {
    constexpr int kColumns = 80;
    QString out;
    int column = indent;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (column > indent && column + 1 + word.size() > kColumns) {
            out += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            column = indent;
        } else if (column > indent) {
            out += QLatin1Char(' ');
            ++column;
        }
        out += word;
        column += static_cast<int>(word.size());
    }
    return out + QLatin1Char('\n');
}

}  // namespace

Taken takePictureOption(const QStringList& args, qsizetype& i, PictureOptions& options,
                        QString& error) {
    const QString& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == QLatin1String("--baseline") || arg == QLatin1String("--baseline-settings")) {
        if (!hasValue || args[i + 1].isEmpty()) {
            error = arg + QStringLiteral(" needs a file");
            return Taken::Bad;
        }
        (arg == QLatin1String("--baseline") ? options.baseline : options.baselineSettings) =
            args[++i];
        return Taken::Yes;
    }
    if (arg == QLatin1String("--rows")) {
        const auto rows = hasValue ? readNumber(args[++i], kBlockRows, kFrameHeight) : std::nullopt;
        if (!rows) {
            error = QStringLiteral("--rows needs a number of rows, %1 to %2")
                        .arg(kBlockRows)
                        .arg(kFrameHeight);
            return Taken::Bad;
        }
        options.rows = *rows;
        return Taken::Yes;
    }
    if (!arg.startsWith(QLatin1String("--")) || findThreshold(arg) == nullptr) {
        return Taken::No;
    }
    if (!hasValue) {
        error = arg + QStringLiteral(" needs a number");
        return Taken::Bad;
    }
    options.thresholds.emplace_back(arg, args[++i]);
    return Taken::Yes;
}

QString withPictureHelp(QString help) {
    QString problems;
    for (const ProblemInfo& p : problemTable()) {
        problems += QStringLiteral("  ") + QString(p.word).leftJustified(9) +
                    wrapped(problemMeaning(p.problem), 11);
    }
    QString thresholds = QStringLiteral("\nThresholds, where each problem begins:\n");
    for (const ThresholdInfo& t : thresholdTable()) {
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

std::optional<InputProblem> loadPictureInputs(const PictureOptions& options, PictureCheck& check) {
    const auto read = readThresholds(options.thresholds);
    if (const auto* problem = std::get_if<ThresholdProblem>(&read)) {
        return InputProblem{kUsage, problem->text()};
    }
    check.thresholds = std::get<PictureThresholds>(read);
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
    check.baseline = std::move(frame);
    return std::nullopt;
}

QString problemsText(const PictureReport& report) {
    QStringList parts;
    for (const Problem p : report.problems) {
        parts << QStringLiteral("%1 (%2)").arg(problemWord(p), problemMeaning(p));
    }
    return parts.join(QStringLiteral("; "));
}

QString measuresText(const PictureMeasures& m) {
    return QStringLiteral("mean %1, contrast %2, near black %3 %, near white %4 %, focus %5")
        .arg(decimal(m.mean, 1), decimal(m.contrast, 2), decimal(100 * m.nearBlack, 2),
             decimal(100 * m.nearWhite, 2), decimal(m.focus, 2));
}

QString notJudgedSummary(const PictureReport& report) {
    // Problems left for the same reason are named together: "blurred, moved: ...".
    std::vector<std::pair<QStringList, QString>> groups;
    for (const NotJudged& n : report.notJudged) {
        switch (n.reason) {
            case NotJudgedReason::otherSettings:
            case NotJudgedReason::unknownSettings:
            case NotJudgedReason::otherSize:
            case NotJudgedReason::baselineUnusable:
                break;
            default:
                continue;  // nothing given to compare with, or a problem found already says why
        }
        const QString why = notJudgedText(n);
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
