/*
 * Moves camera and port to a new speed and then finds out by readback where the camera is. The new
 * speed is checked against the known codes before the port is opened, and a port whose speed
 * cannot change is refused before anything is sent. After the change the new speed is tried first,
 * then the old one, and the first that answers decides the exit status.
 */
#include "cli_line.h"
#include "commands.h"
#include "exit_codes.h"
#include "protocol/speed_codes.h"

namespace nocta::cli {

const char* const kSetSpeedHelp =
    "Usage: nocta-cli set-speed BAUD [--speed CURRENT] [line options]\n"
    "\n"
    "Changes the line speed of camera and PC together, as the panel's speed box does: the\n"
    "request goes to the camera at the current speed (--speed, default 9600), then the\n"
    "port follows to BAUD (%speeds-or%). Then it checks:\n"
    "a settings readback at BAUD; if none comes, one at the old speed. It says at which\n"
    "speed the camera answers, or that it answers at neither.\n"
    "\n"
    "Use --speed BAUD in later commands. The panel always starts at 9600: set the camera\n"
    "back to 9600 before the panel is used again.\n"
    "\n"
    "Exit status 0 when the camera answers at BAUD; 1 when it answers at the old speed\n"
    "only (it did not follow); 7 when it answers at neither (or, when BAUD is the current\n"
    "speed, not at it); 10 on a raw TCP port (tcp://HOST:PORT), whose speed the serial\n"
    "server fixes: nothing is sent then.\n";

int runSetSpeed(const LineOptions& options, const CommandArgs& args) {
    const QStringList& words = args.words();
    // The range only bounds the number; speedCode decides which speeds exist. 12345 passes the
    // first test and is refused by the second.
    const auto next = words.size() == 1 ? readNumber(words.front(), 1, 10'000'000) : std::nullopt;
    if (!next || !speedCode(*next)) {
        return usageError(QStringLiteral("set-speed"),
                          QStringLiteral("set-speed needs one of ") + lineSpeedsText());
    }
    const std::int32_t previous = options.speed;
    CliLine line(options);
    if (const int code = line.open(); code != kOk) {
        return code;
    }
    LineSession& session = line.session();
    if (session.link()->speedFixed()) {
        // The camera would follow and the server would not: the two would lose each other.
        complain(QStringLiteral("the speed of %1 is fixed by the serial server (a raw TCP port); "
                                "the camera was not told. Change the server's speed and the "
                                "camera's together, or use an rfc2217:// port")
                     .arg(line.portText()));
        return kSpeedFixed;
    }
    if (!session.changeSpeed(session.begin(), previous, *next, line.addressing())) {
        complain(QStringLiteral("port %1 could not be opened at %2 baud; the camera was not told")
                     .arg(line.portText())
                     .arg(*next));
        return kPortFailed;
    }
    // Sets only the PC's side of the line and tries one settings readback, so asking at another
    // speed does not tell the camera to change. The port stays at the speed tried last.
    const auto answersAt = [&](std::int32_t speed) {
        session.link()->SetBaudRate(speed);
        return line.readSettings().settings.has_value();
    };
    if (answersAt(*next)) {
        say(QStringLiteral("the camera answers at %1 baud").arg(*next));
        return kOk;
    }
    // A port that was lost also gives no readback. That must end as a port error, not as a camera
    // that does not answer.
    if (const int code = line.portStillOpen(); code != kOk) {
        return code;
    }
    // With BAUD equal to the current speed there is no other speed to try, and a second readback
    // would only repeat the first.
    if (*next == previous) {
        say(QStringLiteral("the camera does not answer at %1 baud").arg(*next));
        return kNoAnswer;
    }
    if (answersAt(previous)) {
        say(QStringLiteral("the camera did not follow: it answers at %1 baud, not at %2")
                .arg(previous)
                .arg(*next));
        return kFailed;
    }
    if (const int code = line.portStillOpen(); code != kOk) {
        return code;
    }
    say(QStringLiteral("the camera answers at neither %1 nor %2 baud").arg(*next).arg(previous));
    return kNoAnswer;
}

}  // namespace nocta::cli
