/*
 * Runs the line's echo test and turns its outcome into an exit status. The line is opened first,
 * then its session goes to runLoopbackTest with two hooks: one keeps Qt events moving and passes
 * on Ctrl+C, the other prints each verdict. The outcome is then sorted in a fixed order, stopped
 * early, passed, port gone, no echo, wrong echo, and the first that fits gives the status.
 */
#include "cli_line.h"
#include "commands.h"
#include "exit_codes.h"
#include "interrupt.h"
#include "session/line_loopback.h"

namespace nocta::cli {

const char* const kLoopbackHelp =
    "Usage: nocta-cli loopback [line options]\n"
    "\n"
    "The panel's line test (its C key): three passes, each the opener 0x0F alone and 752\n"
    "bytes of 0x55, then 0xFF, then 0x00, and a blank; the camera (or a plug that joins\n"
    "the line's send and receive wires) must echo every byte. Never addressed. Prints each\n"
    "pass and its verdict as the panel's status label does (Test N1 $55 OK); once a pass\n"
    "has failed, the later ones are shown failed too. Takes about 3 seconds.\n"
    "\n"
    "Exit status 0 only when all three passes come back right; 7 when nothing came back at\n"
    "all, 1 when an echo came back wrong; 130 after Ctrl+C.\n";

int runLoopback(const LineOptions& options, const CommandArgs& args) {
    if (!args.words().isEmpty()) {
        return usageError(QStringLiteral("loopback"),
                          QStringLiteral("unknown argument ") + args.words().front());
    }
    CliLine line(options);
    if (const int code = line.open(); code != kOk) {
        return code;
    }
    LineSession& session = line.session();
    TransactionHooks hooks;
    hooks.pump = [&session] {
        pumpEvents();
        // Ending the session is how a transaction is told to stop between its passes.
        if (interrupted()) {
            session.close();
        }
    };
    hooks.status = [](const QString& text, Tone) {
        // The trailing space is what tells the two kinds of text apart, so a change to the test's
        // status wording can silence this output. trimmed() drops the space before printing.
        if (text.endsWith(QLatin1Char(' '))) {  // a verdict, not the pass's start
            say(text.trimmed());
        }
    };
    const LoopbackOutcome outcome = runLoopbackTest(session, hooks);
    if (outcome.passesRun < 3 || interrupted()) {
        complain(QStringLiteral("stopped after %1 of 3 passes").arg(outcome.passesRun));
        return kInterrupted;
    }
    // The last pass alone decides. This relies on a failed pass marking the later ones failed as
    // well.
    if (outcome.passed[2]) {
        return kOk;
    }
    // Asked before the echo is judged, so that a port that has gone gets its own code and not "no
    // echo".
    if (const int code = line.portStillOpen(); code != kOk) {
        return code;
    }
    if (session.link()->status() == lsRxEmpty || session.link()->status() == lsReadFailed) {
        complain(QStringLiteral("no echo on %1").arg(line.portText()));
        return kNoAnswer;
    }
    return kFailed;
}

}  // namespace nocta::cli
