// nocta-cli: the camera from a terminal or a script, through the same line session, framing and
// transactions as the panel.
#include "cli_line.h"
#include "commands.h"
#include "exit_codes.h"
#include "interrupt.h"
#include "picture_options.h"
#include "protocol/named_commands.h"
#include "protocol/speed_codes.h"

#include <QCoreApplication>

#include <array>
#include <cstdio>

namespace nocta::cli {

namespace {

// Dispatch, option parsing and the help texts all read this table, so a new row is enough to make
// a command known to each of them. The size is written out and has to grow with the rows. A row
// holds the name, the summary, the help text, the function that lists the options and the one that
// runs the command.
const std::array<Command, 10> kCommands{{
    {"readback", "read the camera's settings (--json for one JSON object)", kReadbackHelp,
     readbackOptions, runReadback},
    {"send", "send CODE PARAM, or a named command (exposure 5, freeze...)", kSendHelp, noOptions,
     runSend},
    {"grab", "download a frame into a BMP or PNG file; --every/--count for a series", kGrabHelp,
     grabOptions, runGrab},
    {"loopback", "the three-pass line test", kLoopbackHelp, noOptions, runLoopback},
    {"scan", "find the cameras on an RS-485 bus", kScanHelp, scanOptions, runScan},
    {"set-speed", "change the line speed of camera and PC, and check it", kSetSpeedHelp, noOptions,
     runSetSpeed},
    {"profile", "save a camera's settings to a file, or apply a file to cameras", kProfileHelp,
     noOptions, runProfile},
    {"probe", "find the speed a camera runs at", kProbeHelp, noOptions, runProbe},
    {"check",
     "a monitoring plugin: read each camera back once (--picture: judge its frame; --service: "
     "ask the line service)",
     kCheckHelp, checkOptions, runCheck},
    {"picture", "judge a frame file: dark, bright, flat, blurred, moved, frozen", kPictureHelp,
     pictureOptions, runPicture},
}};

// Adds no newline, unlike say(), because the help texts bring their own.
void print(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QString programHelp() {
    QString text = QStringLiteral(
        "Usage: nocta-cli COMMAND [ARGS] [line options]\n"
        "       nocta-cli COMMAND --help\n"
        "       nocta-cli --version\n"
        "\n"
        "The night-vision camera from a terminal: the panel's own exchanges, byte for byte.\n"
        "\n"
        "Commands:\n");
    for (const Command& c : kCommands) {
        // Two spaces and a name padded to 11 put the summary at column 13, the same number
        // wrapped() gets. A name of more than 11 characters would push its summary out of line.
        text += QStringLiteral("  ") + QString::fromLatin1(c.name).leftJustified(11) +
                wrapped(QString::fromUtf8(c.summary), 13);
    }
    text += QStringLiteral("  NAME ...   a named command without \"send\" (see send --help)\n\n");
    text += lineOptionsHelp() + QLatin1Char('\n') + exitCodeHelp();
    return text;
}

// Fills the placeholders of a help text. Each replacement leaves a text without its marker as it
// is, so every command can take the same path; arg() is guarded because Qt warns when there is no
// %1 to fill.
QString commandHelp(const Command& c) {
    QString text = withPictureHelp(QString::fromUtf8(c.help));
    if (text.contains(QLatin1String("%1"))) {
        text = text.arg(namedCommandsHelp());
    }
    text.replace(QLatin1String("%speeds-or%"), lineSpeedsText(" or "))
        .replace(QLatin1String("%speeds%"), lineSpeedsText());
    // A monitoring system reads check's states, not the tool's statuses.
    const bool plugin = text.contains(QLatin1String("%plugin-states%"));
    // The marker is gone after this replacement, which is why `plugin` is worked out first.
    text.replace(QLatin1String("%plugin-states%"), pluginStateHelp());
    return text + QLatin1Char('\n') + lineOptionsHelp() +
           (plugin ? QString() : QLatin1Char('\n') + exitCodeHelp());
}

// Matches the whole name, case included. The pointer leads into the static table, so it stays
// valid and nobody frees it; nullptr means no such command.
const Command* findCommand(const QString& name) {
    for (const Command& c : kCommands) {
        if (name == QLatin1String(c.name)) {
            return &c;
        }
    }
    return nullptr;
}

// The command a word names, a named command being send's.
const Command* commandFor(const QString& word) {
    const Command* command = findCommand(word);
    if (command == nullptr && isNamedCommand(word)) {
        command = findCommand(QStringLiteral("send"));
    }
    return command;
}

// Takes the arguments without the program name and returns the exit status. The command word is
// looked up before the parsing, because the parser has to know which options that command accepts.
int run(const QStringList& arguments) {
    QString error;
    const QString word = commandWord(arguments);
    // A monitoring system reads check's status line and exit code alone: whatever is wrong
    // with its command line is an UNKNOWN there, not a usage error.
    const bool check = word == QLatin1String("check");
    const Command* named = commandFor(word);
    auto cl =
        parseCommandLine(arguments, named ? named->options() : QList<QCommandLineOption>(), error);
    if (!cl) {
        return check   ? checkRefused(error)
               : named ? usageError(QString::fromLatin1(named->name), error)
                       : usageError(QString(), error);
    }
    if (cl->version) {
        print(QStringLiteral("nocta-cli %1\n").arg(QLatin1String(NOCTA_VERSION)));
        return kOk;
    }
    // "help scan" becomes "scan --help". A lone "help" leaves the command empty, so the branch
    // below prints the general help and returns kOk.
    if (cl->command == QLatin1String("help")) {
        cl->help = true;
        cl->command = cl->args.value(0);
        cl->args.clear();
    }
    // A call without a command prints the same text as a request for help but counts as a usage
    // error, so a script notices the missing word.
    if (cl->command.isEmpty()) {
        print(programHelp());
        return cl->help ? kOk : kUsage;
    }
    const Command* command = commandFor(cl->command);
    QStringList args = cl->args;
    // commandFor() gives send for a named command, while findCommand() gives nullptr for it. The
    // word is then put back in front: "exposure 5" reaches send as "exposure", "5", just as "send
    // exposure 5" does, where both lookups agree and nothing is added.
    if (command != nullptr && command != findCommand(cl->command)) {
        args.prepend(cl->command);
    }
    if (command == nullptr) {
        return usageError(QString(), QStringLiteral("unknown command ") + cl->command);
    }
    if (cl->help) {
        print(commandHelp(*command));
        return kOk;
    }
    // Comes after the help, which therefore still prints when the line configuration has a
    // problem.
    if (const auto problem = configurationProblem(cl->line)) {
        if (check) {
            return checkRefused(*problem);
        }
        complain(*problem);
        return kUsage;
    }
    // Installed only now, so that Ctrl+C keeps its usual effect until a command that polls the
    // flag is about to run.
    catchInterrupts();
    return command->run(cl->line, CommandArgs(*cl->parser, args));
}

}  // namespace

// Writes to stderr, which keeps stdout for results, and returns kUsage so that a caller can report
// and leave in one statement. An empty command points the user to the general help.
int usageError(const QString& command, const QString& text) {
    const QString tryHelp = command.isEmpty() ? QStringLiteral("nocta-cli --help")
                                              : QStringLiteral("nocta-cli %1 --help").arg(command);
    std::fprintf(stderr, "nocta-cli: %s (try %s)\n", text.toUtf8().constData(),
                 tryHelp.toUtf8().constData());
    return kUsage;
}

// Flushed after each line, so that a reader on a pipe gets it at once and not when the buffer
// fills.
void say(const QString& text) {
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QList<QCommandLineOption> noOptions() {
    return {};
}

// Handles what is pending and returns without waiting for more. Long exchanges call it through
// their pump hooks, as no event loop runs in main().
void pumpEvents() {
    QCoreApplication::processEvents();
}

}  // namespace nocta::cli

int main(int argc, char** argv) {
    // Has to exist before run(), since both arguments() and the later processEvents() calls depend
    // on it.
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return nocta::cli::run(arguments);
}
