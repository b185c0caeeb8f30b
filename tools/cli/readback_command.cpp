/*
 * Reads one camera's settings and prints them either as text for a person or as one JSON object.
 * runReadback leaves opening the line and asking the camera to CliLine::openAndRead, which
 * supplies the exit code on failure, so standard output gets settings only after a successful
 * read.
 */
#include "cli_line.h"
#include "commands.h"
#include "exit_codes.h"
#include "settings_text.h"

namespace nocta::cli {

const char* const kReadbackHelp =
    "Usage: nocta-cli readback [--json] [line options]\n"
    "\n"
    "Reads the camera's settings, as the panel's \"Считать настройки\" button does, and\n"
    "prints them one a line: exposure, gain, gamma, sharpness, contrast, BLC, titles and\n"
    "the three night-mode stages with their automatic flags. Each value is the slider\n"
    "position the panel would show, followed by the panel's label for it.\n"
    "\n"
    "  --json    one JSON object on one line instead, the settings as a profile file\n"
    "            writes them (automatic gain is \"auto\"), so they can be copied into one:\n"
    "            {\"blc\":false,\"contrast\":true,\"exposure\":5,\"gain\":\"auto\",\"gamma\":0.7,\n"
    "             \"nightFields\":{\"auto\":true,\"value\":8},\"nightLines\":{...},\n"
    "             \"nightPixels\":{...},...} (and \"address\" with --address)\n"
    "\n"
    "Exit status 0 with the settings; 7 when the camera does not answer, 8 when its reply\n"
    "is short, does not start with 0xFF, or holds a value no camera sends (an exposure\n"
    "above 15, a sharpness above 8, night fields above 12, pixels above 7, lines above 3):\n"
    "noise on the line rather than a camera.\n";

QList<QCommandLineOption> readbackOptions() {
    // The option has no value name, so --json is a plain switch that is tested with has() and
    // takes no argument.
    return makeOptions({{"json"}});
}

int runReadback(const LineOptions& options, const CommandArgs& args) {
    if (!args.words().isEmpty()) {
        return usageError(QStringLiteral("readback"),
                          QStringLiteral("unknown argument ") + args.words().front());
    }
    const bool json = args.has("json");
    CliLine line(options);
    int code = kOk;
    const auto settings = line.openAndRead(code);
    if (!settings) {
        return code;
    }
    if (json) {
        // The address goes along as an optional, so the object can carry it when --address was
        // given.
        say(readbackJson(*settings, options.address));
    } else {
        // The UTF-8 buffer is a temporary that lives to the end of this statement, long enough for
        // fputs. The flush pushes the text out at once even when standard output is a pipe, which
        // is normally buffered in blocks.
        std::fputs(settingsText(*settings).toUtf8().constData(), stdout);
        std::fflush(stdout);
    }
    return kOk;
}

}  // namespace nocta::cli
