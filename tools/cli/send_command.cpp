/*
 * Parses the words into one code and parameter pair before the port is touched, so that a mistyped
 * command ends as a usage error with nothing opened. The pair is then left pending in the line's
 * session, and a single tick puts it on the line with the addressing the options ask for. What the
 * tick returns decides between the label on standard output and a complaint.
 */
#include "cli_line.h"
#include "commands.h"
#include "exit_codes.h"
#include "protocol/named_commands.h"

namespace nocta::cli {

const char* const kSendHelp =
    "Usage: nocta-cli send CODE PARAM [line options]\n"
    "       nocta-cli [send] NAME [VALUE] [line options]\n"
    "\n"
    "Sends one command as the panel's send cycle does: in addressed mode the address\n"
    "prefix 55, A, A+40 first, then the code, the parameter and the checksum, each byte\n"
    "written alone and followed by a pause of more than 10 ms. The camera does not reply\n"
    "to commands. Prints what the panel's status label would show, e.g. Port $C0+$05+$C5.\n"
    "CODE and PARAM are 0..255, decimal or 0x hexadecimal. The named commands:\n"
    "\n"
    "%1"
    "\n"
    "Commands without a value of their own (titles, contrast, video-test, interlacing) carry\n"
    "parameter 0, as the panel sends them right after a settings readback.\n"
    "\n"
    "Exit status 0 when every byte was written; 6 when the port failed.\n";

int runSend(const LineOptions& options, const CommandArgs& args) {
    QString error;
    const auto pair = parseCommand(args.words(), error);
    if (!pair) {
        return usageError(QStringLiteral("send"), error);
    }
    CliLine line(options);
    if (const int code = line.open(); code != kOk) {
        return code;
    }
    LineSession& session = line.session();
    session.pending().set(pair->code, pair->param);
    const auto outcome = session.tick(line.addressing());
    // No outcome at all and an outcome marked failed end alike: the label is printed only for a
    // command that went out whole.
    if (!outcome || outcome->failed) {
        complain(QStringLiteral("the command did not go out whole on %1").arg(line.portText()));
        return kPortFailed;
    }
    say(outcome->label);
    return kOk;
}

}  // namespace nocta::cli
