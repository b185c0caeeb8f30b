#include "cli_line.h"
#include "commands.h"
#include "exit_codes.h"
#include "interrupt.h"
#include "progress_bar.h"
#include "session/bus_scan.h"
#include "settings_text.h"

#include <QElapsedTimer>

namespace nocta::cli {

const char* const kScanHelp =
    "Usage: nocta-cli scan [--from A] [--to B] [--timeout MS] [line options]\n"
    "\n"
    "Finds the cameras on an RS-485 bus: asks every address from A to B (default 0 to 255)\n"
    "for its settings with an addressed readback and prints each address that answers,\n"
    "with its settings, as soon as it does. --address is not needed and is ignored.\n"
    "Every address that does not answer costs the request (five bytes, each followed by a\n"
    "pause of more than 10 ms) and the wait: about 175 ms with the default time-out.\n"
    "\n"
    "  --from A       the first address asked (0..255, default 0)\n"
    "  --to B         the last address asked (A..255, default 255)\n"
    "  --timeout MS   how long a camera may take to start its reply (1..10000, default 100,\n"
    "                 the panel's own); the reply may take 18 ms more to arrive whole\n"
    "\n"
    "On a terminal a progress bar shows the address being asked. Ctrl+C stops the scan\n"
    "between two addresses and prints what was found so far.\n"
    "\n"
    "Exit status 0 when at least one camera answered; 7 when none did; 130 after Ctrl+C.\n"
    "An address that sends something other than a settings reply, or a reply with values\n"
    "no camera sends (an exposure above 15, say), is reported as a warning and not counted\n"
    "(two cameras at one address, or noise on the bus).\n";

namespace {

struct ScanArgs {
    ScanRange range;
};

std::optional<ScanArgs> readArgs(const QStringList& args, QString& error) {
    ScanArgs out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const auto number = [&](int low, int high) -> std::optional<int> {
            return i + 1 < args.size() ? readNumber(args[++i], low, high) : std::nullopt;
        };
        if (arg == QLatin1String("--from")) {
            const auto v = number(0, 255);
            if (!v) {
                error = QStringLiteral("--from needs an address from 0 to 255");
                return std::nullopt;
            }
            out.range.from = *v;
        } else if (arg == QLatin1String("--to")) {
            const auto v = number(0, 255);
            if (!v) {
                error = QStringLiteral("--to needs an address from 0 to 255");
                return std::nullopt;
            }
            out.range.to = *v;
        } else if (arg == QLatin1String("--timeout")) {
            const auto v = number(1, 10000);
            if (!v) {
                error = QStringLiteral("--timeout needs a number of milliseconds, 1 to 10000");
                return std::nullopt;
            }
            out.range.readTimeoutMs = *v;
        } else {
            error = QStringLiteral("unknown argument ") + arg;
            return std::nullopt;
        }
    }
    if (out.range.from > out.range.to) {
        error = QStringLiteral("--from must not be above --to");
        return std::nullopt;
    }
    return out;
}

}  // namespace

int runScan(const LineOptions& options, const QStringList& args) {
    QString error;
    const auto scan = readArgs(args, error);
    if (!scan) {
        return usageError(QStringLiteral("scan"), error);
    }
    CliLine line(options);
    if (const int code = line.open(); code != kOk) {
        return code;
    }
    ProgressBar bar;
    const int total = scan->range.to - scan->range.from + 1;
    bar.start(total);
    int foundCount = 0;
    ScanHooks hooks;
    hooks.pump = pumpEvents;
    hooks.stopRequested = interrupted;
    hooks.progress = [&](int address, int done, int) {
        bar.update(done, QStringLiteral("addresses"), 0,
                   QStringLiteral("asking %1, found %2").arg(address).arg(foundCount));
    };
    hooks.found = [&](const FoundCamera& camera) {
        ++foundCount;
        bar.clear();
        say(QStringLiteral("address %1: %2")
                .arg(camera.address)
                .arg(settingsLine(camera.settings)));
    };
    QElapsedTimer clock;
    clock.start();
    const ScanOutcome outcome = runBusScan(line.session(), scan->range, hooks);
    bar.clear();
    for (const std::uint8_t address : outcome.garbled) {
        complain(
            QStringLiteral("address %1 sent something that is not a settings reply").arg(address));
    }
    for (const ImplausibleReply& reply : outcome.implausible) {
        complain(QStringLiteral("address %1 answered with values no camera sends (%2): not "
                                "counted as a camera")
                     .arg(reply.address)
                     .arg(reply.why));
    }
    QStringList addresses;
    for (const FoundCamera& camera : outcome.found) {
        addresses << QString::number(camera.address);
    }
    say(QStringLiteral("%1 of %2 addresses asked in %3 s; cameras found: %4")
            .arg(outcome.asked)
            .arg(total)
            .arg(clock.elapsed() / 1000.0, 0, 'f', 1)
            .arg(addresses.isEmpty() ? QStringLiteral("none") : addresses.join(QLatin1Char(' '))));
    switch (outcome.end) {
        case ScanEnd::Stopped:
            return kInterrupted;
        case ScanEnd::PortClosed:
        case ScanEnd::Closed:
            line.portStillOpen();
            return kPortFailed;
        case ScanEnd::Complete:
            break;
    }
    return outcome.found.empty() ? kNoAnswer : kOk;
}

}  // namespace nocta::cli
