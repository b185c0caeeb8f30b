#pragma once

#include "cli_options.h"
#include "protocol/settings_profile.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace nocta::cli {

// What follows a command's name on its command line, as the parser read it: the command's own
// options and its words (the line options are in LineOptions).
class CommandArgs {
public:
    CommandArgs(const QCommandLineParser& parser, QStringList words)
        : parser_(parser), words_(std::move(words)) {}
    // Whether the command's option `name` (without its dashes) was given.
    bool has(const QString& name) const { return parser_.isSet(name); }
    bool has(const char* name) const { return has(QLatin1String(name)); }
    // Its value, the last given.
    QString value(const QString& name) const { return parser_.value(name); }
    QString value(const char* name) const { return value(QLatin1String(name)); }
    const QStringList& words() const { return words_; }
    // The value of `name` into `out` when the option was given; false, with "--NAME needs WHAT"
    // in `error`, when it was given empty.
    bool takeNonEmpty(const char* name, QString& out, const char* what, QString& error) const {
        if (!has(name)) {
            return true;
        }
        if (value(name).isEmpty()) {
            error = QStringLiteral("--%1 needs %2").arg(QLatin1String(name), QLatin1String(what));
            return false;
        }
        out = value(name);
        return true;
    }

private:
    const QCommandLineParser& parser_;
    QStringList words_;
};

// One subcommand: its name, its help text, its own options and what runs it. Each returns an
// exit code.
struct Command {
    const char* name;
    const char* summary;  // one line for the program's help
    const char* help;     // the command's own --help
    QList<QCommandLineOption> (*options)();
    int (*run)(const LineOptions& line, const CommandArgs& args);
};

int runReadback(const LineOptions& line, const CommandArgs& args);
int runSend(const LineOptions& line, const CommandArgs& args);
int runGrab(const LineOptions& line, const CommandArgs& args);
int runLoopback(const LineOptions& line, const CommandArgs& args);
int runScan(const LineOptions& line, const CommandArgs& args);
int runSetSpeed(const LineOptions& line, const CommandArgs& args);
int runProfile(const LineOptions& line, const CommandArgs& args);
int runProbe(const LineOptions& line, const CommandArgs& args);
int runCheck(const LineOptions& line, const CommandArgs& args);
int runPicture(const LineOptions& line, const CommandArgs& args);

// Each command's own options.
QList<QCommandLineOption> noOptions();
QList<QCommandLineOption> readbackOptions();
QList<QCommandLineOption> grabOptions();
QList<QCommandLineOption> scanOptions();
QList<QCommandLineOption> checkOptions();
QList<QCommandLineOption> pictureOptions();

extern const char* const kReadbackHelp;
extern const char* const kSendHelp;
extern const char* const kGrabHelp;
extern const char* const kLoopbackHelp;
extern const char* const kScanHelp;
extern const char* const kSetSpeedHelp;
extern const char* const kProfileHelp;
extern const char* const kProbeHelp;
extern const char* const kCheckHelp;
extern const char* const kPictureHelp;

// A monitoring plugin's states, its exit status, and their words in its status line.
enum PluginState { kPluginOk = 0, kPluginWarning = 1, kPluginCritical = 2, kPluginUnknown = 3 };
const char* pluginStateWord(int state);

// Says what is wrong with check's command line as a monitoring plugin does: one status line,
// UNKNOWN (3).
int checkRefused(const QString& why);

// check --picture: one frame judged, as a monitoring plugin answers.
int runPictureCheck(const LineOptions& line, const CommandArgs& args);
// check --service: what the line service knows of its cameras, as a monitoring plugin answers.
int runServiceCheck(const LineOptions& line, const CommandArgs& args);
// Says the status line "NOCTA UNKNOWN - why" and returns kPluginUnknown.
int pluginUnknown(const QString& why);

// A profile file's settings, or nothing with the reason.
std::optional<SettingsProfile> loadProfile(const QString& file, QString& why);

// Says what is wrong with the command line and returns kUsage.
int usageError(const QString& command, const QString& text);

// Prints a line to standard output at once, so that a script reading a pipe sees it.
void say(const QString& text);

// Runs the program's pending events once: the link closes a vanished device from there.
void pumpEvents();

}  // namespace nocta::cli
