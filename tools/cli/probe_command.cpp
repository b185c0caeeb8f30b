/*
 * Looks for a camera that may be running at another line speed and turns the way the search ends
 * into a message and an exit code. runProbe refuses stray words, opens the line, then hands the
 * session, the speeds to try and the addressing to probeSpeed. The hooks let that search report
 * its tries as they happen and learn of Ctrl+C; the closing message is chosen afterwards from the
 * outcome alone.
 */
#include "cli_line.h"
#include "commands.h"
#include "exit_codes.h"
#include "interrupt.h"
#include "protocol/speed_codes.h"
#include "session/speed_probe.h"

namespace nocta::cli {

const char* const kProbeHelp =
    "Usage: nocta-cli probe [line options]\n"
    "\n"
    "Finds the speed the camera runs at when it does not answer at the one expected (an\n"
    "interrupted session, a panel restarted while the camera kept 115200): a settings\n"
    "readback at --speed first, then at each other speed the panel offers\n"
    "(%speeds%), until the camera answers.\n"
    "Nothing else is sent: the camera's speed is left as it is. With --address, the\n"
    "camera at that address. Each speed that does not answer costs about 0.25 s. One\n"
    "line per speed tried.\n"
    "\n"
    "On a raw TCP port (tcp://HOST:PORT) the serial server sets the speed: only that one\n"
    "can be tried, and probe says so.\n"
    "\n"
    "Exit status 0 when the camera answers (at the speed printed); 7 when it answers at no\n"
    "speed; 10 on a raw TCP port where it does not answer; 130 after Ctrl+C.\n";

int runProbe(const LineOptions& options, const CommandArgs& args) {
    if (!args.words().isEmpty()) {
        return usageError(QStringLiteral("probe"),
                          QStringLiteral("unknown argument ") + args.words().front());
    }
    CliLine line(options);
    if (const int code = line.open(); code != kOk) {
        return code;
    }
    ProbeHooks hooks;
    hooks.pump = pumpEvents;
    hooks.stopRequested = interrupted;
    // A raw TCP port runs at the server's speed whatever --speed says: that is no finding
    // about the camera's speed.
    const TSerialLink* link = line.session().link();
    // The link pointer may be null, so it is tested before speedFixed() is called; without a link
    // the speed counts as adjustable.
    const bool speedFixed = link != nullptr && link->speedFixed();
    // speedFixed is captured by value, so the hook holds no reference into this function. A failed
    // try at 9600 that took 250 ms prints "9600 baud: no answer (0.25 s)"; with a fixed speed the
    // number is left out, since t.speed need not be the rate on the serial side.
    hooks.tried = [speedFixed](const SpeedTry& t) {
        say(QStringLiteral("%1: %2 (%3 s)")
                .arg(speedFixed ? QStringLiteral("the server's speed")
                                : QStringLiteral("%1 baud").arg(t.speed))
                .arg(t.answered ? QStringLiteral("the camera answers")
                                : QStringLiteral("no answer"))
                .arg(t.elapsedMs / 1000.0, 0, 'f', 2));
    };
    const ProbeOutcome outcome = probeSpeed(line.session(), lineSpeeds(), line.addressing(), hooks);
    const QString who = options.address
                            ? QStringLiteral("the camera at address %1").arg(*options.address)
                            : QStringLiteral("the camera");
    switch (outcome.end) {
        case ProbeEnd::Found:
            // One arg() call fills both %2 markers: an answer at 19200 is reported as "answers at
            // 19200 baud: give --speed 19200".
            say(QStringLiteral("%1 answers at %2 baud: give --speed %2 to the other commands")
                    .arg(who)
                    .arg(outcome.speed));
            return kOk;
        case ProbeEnd::SpeedFixed:
            // This end covers two results. With settings the camera did answer and the command
            // succeeds; without them the code is kSpeedFixed and not kNoAnswer, so a script can
            // tell that the other speeds were never tried.
            if (outcome.settings) {
                say(QStringLiteral("%1 answers; the speed of %2 is set by its serial server (a "
                                   "raw TCP port), so no other speed was tried")
                        .arg(who, line.portText()));
                return kOk;
            }
            complain(QStringLiteral("%1 does not answer, and the speed of %2 is set by its serial "
                                    "server (a raw TCP port): no other speed can be tried. Set "
                                    "the server's speed, or use an rfc2217:// port")
                         .arg(who, line.portText()));
            return kSpeedFixed;
        case ProbeEnd::NoAnswer:
            complain(
                QStringLiteral("%1 answers at none of the speeds on %2").arg(who, line.portText()));
            return kNoAnswer;
        case ProbeEnd::Stopped:
            return kInterrupted;
        case ProbeEnd::PortClosed:
        case ProbeEnd::Closed:
        case ProbeEnd::Busy:  // not in the tool, whose transactions run one after another
            break;
    }
    // Reached by the break of the last three cases, where the port or the session ended the
    // search. The call is made for the message it prints; the exit code is already settled.
    line.portStillOpen();
    return kPortFailed;
}

}  // namespace nocta::cli
