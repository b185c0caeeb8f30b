/*
 * Asks a range of bus addresses for their settings and lists the cameras that answer, as text,
 * JSON or CSV. readArgs turns the options into a range and a format; runScan opens the line and
 * starts runBusScan, whose hooks drive the progress bar and pass each found camera to an
 * InventoryWriter. The writer must see begin, then the cameras, then end, because the JSON array
 * is opened and closed by those calls. Warnings and, for JSON and CSV, the closing count go
 * through complain, so that standard output stays parseable. The exit code comes last, from how
 * the scan ended and whether it found a camera.
 */
#include "cli_line.h"
#include "commands.h"
#include "config/camera_names.h"
#include "config/settings_json.h"
#include "exit_codes.h"
#include "interrupt.h"
#include "progress_bar.h"
#include "session/bus_scan.h"
#include "settings_text.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <functional>
#include <utility>

namespace nocta::cli {

const char* const kScanHelp =
    "Usage: nocta-cli scan [--from A] [--to B] [--timeout MS] [--json | --csv] [line options]\n"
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
    "  --json         an inventory for scripts: a JSON array on standard output, one object a\n"
    "                 line per camera, each with its address, the device (as --device gives\n"
    "                 it), its name from Nocta-names.json beside the configuration file, the\n"
    "                 line speed and every setting as readback --json and a profile write it:\n"
    "                 [\n"
    "                 {\"address\":3,\"blc\":false,...,\"device\":\"/dev/ttyUSB0\",...,\n"
    "                  \"name\":\"Gate\",...,\"speed\":9600,\"titles\":\"auto\"}\n"
    "                 ]\n"
    "  --csv          the same as CSV with a header line; a night-mode stage takes two columns,\n"
    "                 nightFields.value and nightFields.auto\n"
    "                 With either, the count of addresses asked goes to standard error.\n"
    "\n"
    "On a terminal a progress bar shows the address being asked. Ctrl+C stops the scan\n"
    "between two addresses and prints what was found so far.\n"
    "\n"
    "Exit status 0 when at least one camera answered; 7 when none did; 130 after Ctrl+C.\n"
    "An address that sends something other than a settings reply, or a reply with values\n"
    "no camera sends (an exposure above 15, say), is reported as a warning and not counted\n"
    "(two cameras at one address, or noise on the bus).\n";

namespace {

enum class Inventory { Text, Json, Csv };

struct ScanArgs {
    ScanRange range;
    Inventory format = Inventory::Text;
};

// Returns nothing with a reason in error at the first rule broken. Options that are absent leave
// the defaults of ScanRange in place.
std::optional<ScanArgs> readArgs(const CommandArgs& args, QString& error) {
    ScanArgs out;
    // into is a reference to a field of out, so the loop below stores a checked number straight
    // into the result. A new numeric option needs only another row in the table.
    struct Number {
        const char* option;
        int low;
        int high;
        int& into;
        const char* needs;
    };
    const Number numbers[] = {
        {"from", 0, 255, out.range.from, "--from needs an address from 0 to 255"},
        {"to", 0, 255, out.range.to, "--to needs an address from 0 to 255"},
        {"timeout", 1, 10000, out.range.readTimeoutMs,
         "--timeout needs a number of milliseconds, 1 to 10000"},
    };
    for (const Number& n : numbers) {
        if (!args.has(n.option)) {
            continue;
        }
        // Numbers outside low..high are refused rather than clamped: --to 256 ends the command
        // with the message of its row.
        const auto v = readNumber(args.value(n.option), n.low, n.high);
        if (!v) {
            error = QString::fromLatin1(n.needs);
            return std::nullopt;
        }
        n.into = *v;
    }
    if (args.has("json") && args.has("csv")) {
        error = QStringLiteral("--json and --csv exclude each other");
        return std::nullopt;
    }
    out.format = args.has("json")  ? Inventory::Json
                 : args.has("csv") ? Inventory::Csv
                                   : Inventory::Text;
    if (!args.words().isEmpty()) {
        error = QStringLiteral("unknown argument ") + args.words().front();
        return std::nullopt;
    }
    // Can be checked only after the loop, because each bound may come from an option or from its
    // default. --from 200 alone passes against the default end of 255, --from 10 --to 5 is
    // refused, and equal bounds scan a single address.
    if (out.range.from > out.range.to) {
        error = QStringLiteral("--from must not be above --to");
        return std::nullopt;
    }
    return out;
}

// Where the cameras were found: inventories of several buses merge into one by these.
struct Bus {
    QString device;  // the device the port opens, as --device gives it
    std::int32_t speed = 0;
    // A callback keeps the writer free of the names file; it is called for each inventory entry,
    // the one made for the CSV header included.
    std::function<QString(int address)> name;  // from the names file beside Nocta.ini
};

// One camera as the inventory lists it: the readback's settings in a profile's form, its
// address, name and line.
QJsonObject inventoryEntry(const FoundCamera& camera, const Bus& bus) {
    QJsonObject entry = settingsJson(camera.settings);
    entry.insert(QStringLiteral("address"), camera.address);
    entry.insert(QStringLiteral("device"), bus.device);
    entry.insert(QStringLiteral("name"), bus.name(camera.address));
    entry.insert(QStringLiteral("speed"), bus.speed);
    return entry;
}

// A CSV field, quoted when it holds a separator, a quote or a line end (a name may).
QString csvField(const QString& text) {
    // The class matches a comma, a double quote, a carriage return or a line feed; text without
    // them is returned unquoted.
    if (!text.contains(QRegularExpression(QStringLiteral("[,\"\r\n]")))) {
        return text;
    }
    // replace() changes the string it is called on, hence the copy. Inner quotes are doubled: the
    // name Gate "A", north becomes "Gate ""A"", north".
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// The entry's values as CSV columns, address first; a nested object's members become columns of
// their own named by path ("nightFields.auto"). `names` gets the column names instead.
QStringList csvFields(const QJsonObject& entry, bool names) {
    QStringList fields{names ? QStringLiteral("address")
                             : QString::number(entry.value(QStringLiteral("address")).toInt())};
    // Handles single values. A setting that may be a number or "auto" needs no special case, since
    // strings fall through to csvField; a null becomes an empty field, which keeps the column
    // count.
    const auto text = [](const QJsonValue& v) {
        if (v.isBool()) {
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        }
        return v.isDouble() ? QString::number(v.toDouble()) : csvField(v.toString());
    };
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        if (it.key() == QLatin1String("address")) {
            continue;
        }
        // Goes one level deep: {"nightFields":{"auto":true,"value":8}} gives the columns
        // nightFields.auto and nightFields.value, with true and 8 under them.
        if (it.value().isObject()) {
            const QJsonObject inner = it.value().toObject();
            for (auto in = inner.begin(); in != inner.end(); ++in) {
                fields << (names ? it.key() + QLatin1Char('.') + in.key() : text(in.value()));
            }
        } else {
            fields << (names ? it.key() : text(it.value()));
        }
    }
    return fields;
}

// Prints the cameras as they are found, in the format asked for.
class InventoryWriter {
public:
    InventoryWriter(Inventory format, Bus bus) : format_(format), bus_(std::move(bus)) {}

    // Called once before the first add(). The CSV header is taken from the entry of a default-made
    // camera, whose values are thrown away and only its key names used; bus_.name is called for
    // it, so it must work by now.
    void begin() {
        if (format_ == Inventory::Json) {
            say(QStringLiteral("["));
        } else if (format_ == Inventory::Csv) {
            say(csvFields(inventoryEntry({}, bus_), true).join(QLatin1Char(',')));
        }
    }

    // Text and CSV lines go out at once, while a JSON object appears only when the next camera or
    // end() pushes it out.
    void add(const FoundCamera& camera) {
        switch (format_) {
            case Inventory::Text:
                say(QStringLiteral("address %1: %2")
                        .arg(camera.address)
                        .arg(settingsLine(camera.settings)));
                break;
            case Inventory::Json:
                // Each object is held back until the next one shows whether a comma follows.
                if (!held_.isEmpty()) {
                    say(held_ + QLatin1Char(','));
                }
                // Compact form keeps the object on one line, which the one-line-per-camera layout
                // depends on.
                held_ = QString::fromUtf8(
                    QJsonDocument(inventoryEntry(camera, bus_)).toJson(QJsonDocument::Compact));
                break;
            case Inventory::Csv:
                say(csvFields(inventoryEntry(camera, bus_), false).join(QLatin1Char(',')));
                break;
        }
    }

    // Must also run after a scan that was cut short, or the array stays open. With cameras A and
    // B, the second add() prints "A," and holds B, then this prints "B" and "]". With none, the
    // output is "[" and "]", an empty array that still parses.
    void end() {
        if (format_ == Inventory::Json) {
            if (!held_.isEmpty()) {
                say(held_);
            }
            say(QStringLiteral("]"));
        }
    }

    // The closing count: with data on standard output it goes to standard error.
    void summary(const QString& text) {
        if (format_ == Inventory::Text) {
            say(text);
        } else {
            complain(text);
        }
    }

private:
    Inventory format_;
    Bus bus_;
    // Used by the JSON format alone: the last object, not yet printed. Empty means that no camera
    // has been added.
    QString held_;
};

}  // namespace

QList<QCommandLineOption> scanOptions() {
    return makeOptions({{"from", "A"}, {"to", "B"}, {"timeout", "MS"}, {"json"}, {"csv"}});
}

// Nothing is written to standard output until the arguments are accepted and the line is open, so
// those failures leave no half-begun array or header behind.
int runScan(const LineOptions& options, const CommandArgs& args) {
    QString error;
    const auto scan = readArgs(args, error);
    if (!scan) {
        return usageError(QStringLiteral("scan"), error);
    }
    CliLine line(options);
    if (const int code = line.open(); code != kOk) {
        return code;
    }
    // The names file is looked for in the folder of the configuration file in use, made absolute
    // first, so a relative path to the configuration works too.
    CameraNames names(QFileInfo(options.config).absoluteDir().filePath(kCameraNamesFile));
    // The text format shows no names, so the file is not even loaded for it. A failed load is only
    // a warning: the scan still runs and lists the cameras.
    if (QString why; scan->format != Inventory::Text && !names.load(why)) {
        complain(QStringLiteral("the names file %1 cannot be read, so no names are given: %2")
                     .arg(names.path(), why));
    }
    const QString device = line.device();
    // The name callback holds names and device by reference. Both are declared before the writer
    // and so outlive it; moving them into a smaller scope would leave the callback dangling.
    InventoryWriter writer(scan->format, {device, options.speed, [&names, &device](int address) {
                                              return names.name(device, address);
                                          }});
    writer.begin();
    ProgressBar bar;
    // Both ends are asked, hence the + 1: 3 to 9 is 7 addresses.
    const int total = scan->range.to - scan->range.from + 1;
    bar.start(total);
    int foundCount = 0;
    ScanHooks hooks;
    hooks.pump = pumpEvents;
    hooks.stopRequested = interrupted;
    // Captures by reference, so the note shows the value of foundCount at the time of each call.
    hooks.progress = [&](int address, int done, int) {
        bar.update(done, QStringLiteral("addresses"), 0,
                   QStringLiteral("asking %1, found %2").arg(address).arg(foundCount));
    };
    // The bar is cleared before the writer prints, since both may share one terminal; the next
    // progress call draws it again.
    hooks.found = [&](const FoundCamera& camera) {
        ++foundCount;
        bar.clear();
        writer.add(camera);
    };
    QElapsedTimer clock;
    clock.start();
    const ScanOutcome outcome = runBusScan(line.session(), scan->range, hooks);
    // The last progress call may have left a bar on the screen, so it goes before the array is
    // closed and the warnings follow.
    bar.clear();
    writer.end();
    // Garbled and implausible replies are reported after writer.end(), apart from the inventory,
    // and do not enter outcome.found; a bus that gives nothing else ends with kNoAnswer.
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
    // asked can be below total when the scan was cut short: Ctrl+C after 12 addresses of the full
    // range gives "12 of 256 addresses asked". The summary is printed for every way the scan can
    // end.
    writer.summary(
        QStringLiteral("%1 of %2 addresses asked in %3 s; cameras found: %4")
            .arg(outcome.asked)
            .arg(total)
            .arg(clock.elapsed() / 1000.0, 0, 'f', 1)
            .arg(addresses.isEmpty() ? QStringLiteral("none") : addresses.join(QLatin1Char(' '))));
    // The way the scan ended outranks what it found: after Ctrl+C or a lost port the code is not
    // kOk, even though cameras found earlier have been printed.
    switch (outcome.end) {
        case ScanEnd::Stopped:
            return kInterrupted;
        case ScanEnd::PortClosed:
        case ScanEnd::Closed:
        case ScanEnd::Busy:  // not in the tool, whose transactions run one after another
            line.portStillOpen();
            return kPortFailed;
        case ScanEnd::Complete:
            break;
    }
    return outcome.found.empty() ? kNoAnswer : kOk;
}

}  // namespace nocta::cli
