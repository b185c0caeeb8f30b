/*
 * Keeps the meaning of every exit status and plugin state in two constant tables and lays them out
 * as help text. The accessors hand out the tables themselves, and the two help functions walk the
 * same entries, so a changed wording reaches both. Both pass their texts through wrapped(), which
 * folds them to the terminal's width behind a label already written. Each label's width and the
 * indent passed along with it must therefore agree.
 */
#include "exit_codes.h"

#include "commands.h"

#include <QStringList>

#include <array>

namespace nocta::cli {

namespace {

// The array's size is deduced, so a new status needs only its entry, with the type spelled out as
// the others have it. Look an entry up by its `code`, not by its position: the two agree up to 11,
// but 130 stands at index 12. Adjacent string pieces are joined as they are, so each piece but the
// last ends in a space.
constexpr std::array kExitCodes{
    ExitCodeInfo{kOk, "done"},
    ExitCodeInfo{kFailed,
                 "the command's own check failed: a loop-back pass failed, set-speed found the "
                 "camera still at the old speed, a camera read back a setting other than the "
                 "profile's, or picture found a problem in the frame"},
    ExitCodeInfo{kUsage,
                 "the command line cannot be read, or the configuration file it needs cannot be "
                 "read, or a network port's name is malformed"},
    ExitCodeInfo{kPortNotFound,
                 "port not found; on a network port: host name not found, or nothing listens on "
                 "its port"},
    ExitCodeInfo{kPortBusy,
                 "port busy: another program has it open (on a serial server: another client)"},
    ExitCodeInfo{kPermissionDenied,
                 "permission denied on the device: join its group (dialout on Debian)"},
    ExitCodeInfo{kPortFailed,
                 "another port failure: line settings refused, device gone during the run; on a "
                 "network port also host unreachable, no connection within 2 s, the server does "
                 "not answer, does not speak RFC 2217 or dropped the connection"},
    ExitCodeInfo{kNoAnswer,
                 "no answer from the camera, or it fell silent in the middle of a frame"},
    ExitCodeInfo{kBadReply,
                 "a bad reply from the camera: a wrong marker or start byte, values no camera "
                 "sends, 20 bad blocks"},
    ExitCodeInfo{kFileNotWritten, "a file could not be written: an image, a profile"},
    ExitCodeInfo{kSpeedFixed,
                 "the port's speed is fixed by a raw TCP serial server (set-speed, probe)"},
    ExitCodeInfo{kProfileRefused,
                 "the profile file cannot be read or is refused; nothing was sent"},
    ExitCodeInfo{kInterrupted, "stopped by Ctrl+C; what was done is kept"},
};

// Each entry gives the state, its word, then the texts for a port, --picture and --service, in
// that order. Only the commas part these columns: losing one would join two texts, shift the rest
// and leave `service` null. The limits of 500 and 1000 ms are plain text here, not taken from the
// options.
constexpr std::array kPluginStates{
    PluginStateInfo{kPluginOk, "OK",
                    "every camera answers, in time, and on the profile if one is given",
                    "no problem in the picture",
                    "every camera answered its last poll, on its line's profile, with no picture "
                    "problem"},
    PluginStateInfo{kPluginWarning, "WARNING",
                    "a readback slower than --warning-ms (500), or a camera off the profile",
                    "a problem in the picture",
                    "a camera off its line's profile, or a picture problem the service found"},
    PluginStateInfo{kPluginCritical, "CRITICAL",
                    "a camera silent, a reply no camera sends, or a readback slower than "
                    "--critical-ms (1000)",
                    "a problem of --critical, a camera silent, a frame that did not come whole",
                    "a camera silent at its last poll, or a picture problem of --critical"},
    PluginStateInfo{kPluginUnknown, "UNKNOWN",
                    "the port cannot be opened or went away, no camera answers at --speed but one "
                    "answers at another, a bad argument (its own or a line option such as --speed "
                    "1234), a configuration or profile file that cannot be used",
                    "the port, bad arguments, a file that cannot be read or kept, Ctrl+C",
                    "the service cannot be reached or answers an error, a camera not polled for "
                    "--stale seconds, a line or camera the service does not have, a bad argument"},
};

}  // namespace

// The span points at constant data that lives as long as the program, so callers may keep it.
std::span<const ExitCodeInfo> exitCodeTable() {
    return kExitCodes;
}

std::span<const PluginStateInfo> pluginStateTable() {
    return kPluginStates;
}

QString wrapped(const QString& text, int indent) {
    constexpr int kColumns = 80;
    QString out;
    // Starts at `indent` because the caller has already written that many columns. A column
    // greater than `indent` means that this line already holds a word.
    int column = indent;
    // Runs of spaces count as one, and an empty text gives only the newline.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the space before the word: at column 74 a word of 5 just fits (80), while one
        // of 6 would reach 81 and goes to the next line. A word too long for any line is put on a
        // line of its own and runs over, with no blank line before it.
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
    // The closing newline is part of the result, so callers add none.
    return out + QLatin1Char('\n');
}

QString exitCodeHelp() {
    QString text = QStringLiteral("Exit status:\n");
    for (const ExitCodeInfo& e : kExitCodes) {
        // Two spaces and a code padded to five make the 7 columns that wrapped() is told of; "130"
        // becomes "130  ".
        text += QStringLiteral("  ") + QString::number(e.code).leftJustified(5) +
                wrapped(QString::fromUtf8(e.meaning), 7);
    }
    return text;
}

QString pluginStateHelp() {
    QString text =
        QStringLiteral("Exit status, the plugin's state (the word begins its status line):\n");
    for (const PluginStateInfo& s : kPluginStates) {
        text += QStringLiteral("  %1 %2\n").arg(s.state).arg(QLatin1String(s.word));
        // All three labels are 16 columns wide, four spaces, ten characters and two spaces, so the
        // texts line up under one another.
        text += QStringLiteral("    on a port:  ") + wrapped(QString::fromUtf8(s.port), 16);
        text += QStringLiteral("    --picture:  ") + wrapped(QString::fromUtf8(s.picture), 16);
        text += QStringLiteral("    --service:  ") + wrapped(QString::fromUtf8(s.service), 16);
    }
    return text;
}

}  // namespace nocta::cli
