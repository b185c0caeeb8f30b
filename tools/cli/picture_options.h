#pragma once

// What `picture` and `check --picture` share: the options that say what a frame is compared
// with and where its problems begin, the files they name, and the report in words.
#include "picture/picture_check.h"

#include <QCommandLineOption>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace nocta::cli {

struct PictureOptions {
    QString baseline;          // --baseline FILE: the camera's reference frame
    QString baselineSettings;  // --baseline-settings FILE.json: the settings it was taken at
    int rows = 0;              // --rows N: the first N rows only; 0: all
    // --dark-mean 12 ...: the thresholds' options as given, in order.
    std::vector<std::pair<QString, QString>> thresholds;
};

class CommandArgs;

// The shared options: --baseline, --baseline-settings, --rows and the thresholds'.
QList<QCommandLineOption> sharedPictureOptions();

// Reads the shared options; false (with the reason in `error`) when a value is wrong.
bool readPictureOptions(const CommandArgs& args, PictureOptions& options, QString& error);

// A command's help with "%problems%" replaced by the problems' words and meanings, one a line,
// and "%picture-options%" by the thresholds' options with their defaults and ranges.
QString withPictureHelp(QString help);

// A frame file read as the viewer reads it; nothing, with the reason, when it cannot be read or
// is cut short (its missing rows would pass for black).
std::optional<QImage> readFrameFile(const QString& path, QString& why);

// Why the options' files and thresholds cannot be used, with the exit code `picture` gives it
// (kUsage, or kProfileRefused for a settings file); nothing when they fill `check`'s baseline
// and thresholds.
struct InputProblem {
    int code;
    QString message;
};
std::optional<InputProblem> loadPictureInputs(const PictureOptions& options, PictureCheck& check);

// --critical's problem words, "dark,flat"; nothing, with the reason, for a word no problem has.
std::optional<std::set<Problem>> readCriticalProblems(const QString& words, QString& error);

// "flat (no detail in the picture: ...)", the problems with their meanings joined by "; ".
QString problemsText(const PictureReport& report);
// "mean 44.8, contrast 25.56, near black 9.24 %, near white 0.00 %, focus 4.60".
QString measuresText(const PictureMeasures& measures);
// What could not be judged for a reason the user may not see coming (settings, sizes, an
// unusable baseline): "moved: the camera's settings are not the baseline's: ...", joined by
// "; ". Empty when nothing was given to compare with, or everything was judged.
QString notJudgedSummary(const PictureReport& report);

}  // namespace nocta::cli
