/*
 * Copies a camera's settings into a JSON profile file, or sends such a file to one or more cameras
 * and checks what they took. runProfile picks save or apply from the first word. save reads one
 * camera, converts the readback to a profile and writes it; apply loads the file before it opens
 * the line, then works through the cameras in turn and keeps counts and the worst result. Those
 * counts make the closing summary, and the worst result makes the exit code. Both paths test the
 * file before any traffic, so a bad name or a refused profile costs the cameras nothing.
 */
#include "cli_line.h"
#include "commands.h"
#include "config/profile_file.h"
#include "config/profile_json.h"
#include "exit_codes.h"
#include "files/atomic_file.h"
#include "interrupt.h"
#include "session/profile_apply.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace nocta::cli {

const char* const kProfileHelp =
    "Usage: nocta-cli profile save FILE [line options]\n"
    "       nocta-cli profile apply FILE [--address LIST] [line options]\n"
    "\n"
    "A profile is a camera's settings in a small JSON file (nocta-cli(1) lists its keys).\n"
    "\n"
    "save reads the camera's settings, as readback does, and writes them to FILE, whole or\n"
    "not at all; it replaces a file or a symbolic link of that name, never a folder, a\n"
    "device or a pipe. The camera's reply holds no black level, video test or interlacing: those\n"
    "are left out, and the file lists them under \"leftOut\"; applying it leaves them as\n"
    "each camera has them.\n"
    "\n"
    "apply first checks the whole FILE: an unknown key, a value of the wrong type or out of\n"
    "range refuses it, naming the key, and nothing is sent. Then, camera by camera, it sends\n"
    "every setting the file holds, each command framed and paced as the panel's send cycle\n"
    "sends one (without waiting for its ticks), reads the settings back and prints one line\n"
    "per camera: all taken, or each setting that reads otherwise. Black level, video test\n"
    "and interlacing are sent but cannot be read back.\n"
    "\n"
    "  --address LIST   the cameras, each addressed: numbers and ranges, 3,5-9 (without it,\n"
    "                   the one camera the line options name)\n"
    "\n"
    "Ctrl+C stops apply between two cameras.\n"
    "\n"
    "Exit status 0 when every camera took its settings; 1 when a camera reads back a\n"
    "setting other than the file's; 7 when a camera did not answer the readback (8 when its\n"
    "reply was bad); 9 when save cannot write FILE; 11 when FILE cannot be read or is\n"
    "refused; 130 after Ctrl+C.\n";

namespace {

// What save writes into the file about where the settings came from.
QString saveNote(const CliLine& line, std::int32_t speed) {
    // The speed is passed in because the line's own description of the camera, cameraText, needs
    // it; the same text appears in save's closing message, so the file and the terminal name the
    // camera alike.
    return QStringLiteral(
               "Saved by nocta-cli from a settings readback of the camera %1. The camera's reply "
               "holds no black level, video test or interlacing: they are left out, and applying "
               "this profile leaves them as each camera has them.")
        .arg(line.cameraText(speed));
}

// Runs in a fixed order: options, file name, readback, write. The name is tested early only to
// save a useless readback; the write can still fail later, which is why its error is handled again
// below.
int save(const LineOptions& options, const QString& file) {
    if (!options.addresses.empty()) {
        return usageError(QStringLiteral("profile"),
                          QStringLiteral("profile save reads one camera: give one --address"));
    }
    // A name that cannot take the file is found out before anything goes on the line.
    if (QString error; !fileNameFree(file, LinkRule::Replace, error)) {
        // Both texts go into one arg() call, which fills the markers in a single pass, so a file
        // name that itself contains "%2" is printed as it stands.
        complain(QStringLiteral("cannot write %1: %2").arg(file, error));
        return kFileNotWritten;
    }
    CliLine line(options);
    int code = kOk;
    // code is filled by the call and matters only when no settings come back; it then tells a port
    // that would not open from a camera that failed to answer properly.
    const auto settings = line.openAndRead(code);
    if (!settings) {
        return code;
    }
    const SettingsProfile profile = profileFromReadback(*settings);
    QString error;
    // A profile is a file the program makes: a link of its name is replaced, not followed.
    if (!writeWholeFile(file, profileToJson(profile, saveNote(line, options.speed)),
                        LinkRule::Replace, error)) {
        complain(QStringLiteral("cannot write %1: %2").arg(file, error));
        return kFileNotWritten;
    }
    say(QStringLiteral("saved the settings of the camera %1 to %2")
            .arg(line.cameraText(options.speed), file));
    say(QStringLiteral("left out, not in the camera's reply: blackLevel, videoTest, interlacing"));
    return kOk;
}

// Prints the reason itself, so the caller needs only the empty result to stop. A file that was
// read but refused and one that could not be read are worded differently, yet apply gives both the
// same exit code.
std::optional<SettingsProfile> readProfile(const QString& file) {
    auto loaded = loadProfileFile(file);
    if (const auto* problem = std::get_if<ProfileFileProblem>(&loaded)) {
        complain((problem->kind == ProfileFileProblem::Kind::Refused
                      ? QStringLiteral("%1 refused: %2; nothing was sent")
                      : QStringLiteral("cannot read %1: %2; nothing was sent"))
                     .arg(file, problem->text));
        return std::nullopt;
    }
    // The other alternative of the variant was ruled out above, so std::get cannot throw here; the
    // profile is moved out of the local instead of copied.
    return std::get<SettingsProfile>(std::move(loaded));
}

// How one camera fared, worst last.
enum class Fate { Took, Differs, BadReply, NoAnswer };

// Gives one phrase per setting, found value before wanted value: a contrast found as false where
// true was wanted, and a gain of 3 for 5, read "contrast reads false, not true; gain reads 3, not
// 5". An empty list gives an empty string, but apply calls this only when there are differences.
QString differencesText(const std::vector<SettingDifference>& differences) {
    QStringList parts;
    for (const SettingDifference& d : differences) {
        parts << QStringLiteral("%1 reads %2, not %3").arg(d.name, d.found, d.wanted);
    }
    return parts.join(QStringLiteral("; "));
}

// A camera that fails does not stop the others: its fate is recorded and the loop goes on. Only
// Ctrl+C or a lost port ends the loop early, and a lost port returns at once without the summary.
int apply(const LineOptions& options, const QString& file) {
    const auto profile = readProfile(file);
    if (!profile) {
        return kProfileRefused;
    }
    const auto cameras = camerasOf(options);
    CliLine line(options);
    if (const int code = line.open(); code != kOk) {
        return code;
    }
    const QStringList unconfirmed = unconfirmedSettings(*profile);
    int took = 0;
    int differ = 0;
    int silent = 0;
    Fate worst = Fate::Took;
    int done = 0;
    for (const auto& camera : cameras) {
        // Tested before a camera is started, so one already begun gets its whole profile. If
        // Ctrl+C arrives during the last camera, the loop has no further turn, done equals the
        // number of cameras and the exit code follows the results.
        if (interrupted()) {
            break;
        }
        pumpEvents();
        // An entry without a value means the camera is not addressed; the 0 is then just a filler
        // beside the false flag, not a request to address 0.
        const Addressing addressing{camera.has_value(), camera.value_or(0)};
        const QString who = camera
                                ? QStringLiteral("address %1").arg(*camera)
                                : QStringLiteral("camera %1").arg(line.cameraText(options.speed));
        const ProfileApplyResult result = applyProfile(line.session(), *profile, addressing);
        // Must stay ahead of the status read below, which goes through the link. The camera in
        // hand is not counted in done, as its result is unknown.
        if (result.portClosed || !line.session().linkOpen()) {
            line.portStillOpen();  // says that the port went away
            return kPortFailed;
        }
        ++done;
        Fate fate = Fate::Took;
        QString text;
        if (!result.readback.settings) {
            // No usable settings came back, so the link's last status decides: a completed or
            // short read means that something arrived and the reply was bad, while other statuses
            // count as silence.
            const std::int32_t status = line.session().link()->status();
            fate = status == lsOK || status == lsShortRead ? Fate::BadReply : Fate::NoAnswer;
            text = fate == Fate::BadReply ? QStringLiteral("a bad reply to the readback")
                                          : QStringLiteral("no answer to the readback");
            ++silent;
        } else if (!result.differences.empty()) {
            fate = Fate::Differs;
            text = QStringLiteral("did not take: ") + differencesText(result.differences);
            ++differ;
        } else {
            text = QStringLiteral("read back as the profile says");
            ++took;
        }
        // Relies on the declaration order of Fate. Results of Took, NoAnswer and Differs leave
        // NoAnswer, so one silent camera decides the exit code even when a later one only differs.
        worst = std::max(worst, fate);
        say(QStringLiteral("%1: %2 settings sent; %3").arg(who).arg(result.commandsSent).arg(text));
    }
    // The total is the number of cameras asked for, not the number reached. Three cameras, of
    // which one took the settings, one differs and one is silent, give "1 of 3 cameras took their
    // settings, 1 did not, 1 did not answer".
    QString summary =
        QStringLiteral("%1 of %2 cameras took their settings").arg(took).arg(cameras.size());
    if (differ > 0) {
        summary += QStringLiteral(", %1 did not").arg(differ);
    }
    if (silent > 0) {
        summary += QStringLiteral(", %1 did not answer").arg(silent);
    }
    // With done at 0 no camera was reached, so nothing may be called sent.
    if (!unconfirmed.isEmpty() && done > 0) {
        summary += QStringLiteral("; %1 sent, not read back (not in the camera's reply)")
                       .arg(unconfirmed.join(QStringLiteral(", ")));
    }
    say(summary);
    // Fewer cameras done than listed can only mean the interrupted() break, as a lost port has
    // already returned. This comes before the worst result, so an interrupted run reports
    // kInterrupted even if a camera differed.
    if (done < static_cast<int>(cameras.size())) {
        return kInterrupted;
    }
    switch (worst) {
        case Fate::Took:
            return kOk;
        case Fate::Differs:
            return kFailed;
        case Fate::BadReply:
            return kBadReply;
        case Fate::NoAnswer:
            break;
    }
    return kNoAnswer;
}

}  // namespace

// value(0) gives an empty string when there are no words, where args[0] would be out of range.
// Past the size test exactly two words exist, so args[1] is valid; with three or more, the third
// is named as the unknown one.
int runProfile(const LineOptions& options, const CommandArgs& command) {
    const QStringList& args = command.words();
    const QString verb = args.value(0);
    if (args.size() != 2 || (verb != QLatin1String("save") && verb != QLatin1String("apply"))) {
        return usageError(QStringLiteral("profile"),
                          args.size() > 2
                              ? QStringLiteral("unknown argument ") + args[2]
                              : QStringLiteral("profile needs save FILE or apply FILE"));
    }
    return verb == QLatin1String("save") ? save(options, args[1]) : apply(options, args[1]);
}

}  // namespace nocta::cli
