/*
 * Turns the program's argument list into a CommandLine and answers what follows from it: which
 * cameras are meant, which command was named and whether the configuration file can be used.
 * parseCommandLine makes one pass from left to right, filling the shared options wherever they
 * stand and leaving other words to the command once it has been seen. When that pass fails there
 * is no CommandLine, but commandWord can still find the command in the same arguments. camerasOf
 * and configurationProblem work on the filled LineOptions.
 */
#include "cli_options.h"

#include "config/profile_file.h"
#include "protocol/speed_codes.h"

namespace nocta::cli {

std::optional<CommandLine> parseCommandLine(const QStringList& arguments, QString& error) {
    CommandLine cl;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // Takes the word after the option as its value, a leading dash included, and moves i onto
        // it so that the loop does not read it a second time.
        const auto value = [&](QString& out) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value").arg(arg);
                return false;
            }
            out = arguments[++i];
            return true;
        };
        QString v;
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            cl.help = true;
        } else if (arg == QLatin1String("--version")) {
            cl.version = true;
        } else if (arg == QLatin1String("--port")) {
            if (!value(v)) {
                return std::nullopt;
            }
            cl.line.port = v;
        } else if (arg == QLatin1String("--device")) {
            if (!value(v)) {
                return std::nullopt;
            }
            // Empty would mean no device at all, and quietly the port name instead.
            if (v.isEmpty()) {
                error = QStringLiteral("--device needs a device path");
                return std::nullopt;
            }
            cl.line.device = v;
        } else if (arg == QLatin1String("--config")) {
            if (!value(v)) {
                return std::nullopt;
            }
            if (v.isEmpty()) {
                error = QStringLiteral("--config needs a file name");
                return std::nullopt;
            }
            cl.line.config = v;
            cl.line.configGiven = true;
        } else if (arg == QLatin1String("--rs485")) {
            cl.line.rs485 = true;
        } else if (arg == QLatin1String("--speed")) {
            if (!value(v)) {
                return std::nullopt;
            }
            const auto speed = readNumber(v, 1, 10'000'000);
            // The range only bounds the number; one within it is still refused when speedCode has
            // no code for it.
            if (!speed || !speedCode(*speed)) {
                error = QStringLiteral(
                    "--speed needs one of 9600, 57600, 115200, 230400, 460800, 921600");
                return std::nullopt;
            }
            cl.line.speed = *speed;
        } else if (arg == QLatin1String("--address")) {
            if (!value(v)) {
                return std::nullopt;
            }
            const auto address = readNumber(v, 0, 255);
            // A text that is not a single number is tried as a list, so 7 sets one address and
            // 3,5-9 gives six. A range of one, 5-5, counts as a list too.
            const auto list = address ? std::nullopt : readAddressList(v);
            if (!address && !list) {
                error = QStringLiteral(
                    "--address needs a number from 0 to 255 (profile apply: "
                    "a list such as 3,5-9)");
                return std::nullopt;
            }
            // Both forms are cleared first, so a repeated --address replaces the earlier one and a
            // single address never stands beside a list.
            cl.line.address.reset();
            cl.line.addresses.clear();
            if (address) {
                cl.line.address = static_cast<std::uint8_t>(*address);
            } else {
                cl.line.addresses = *list;
            }
        } else if (cl.command.isEmpty() && !arg.startsWith(QLatin1Char('-'))) {
            cl.command = arg;
        } else if (cl.command.isEmpty()) {
            // Before the command a word with a dash can only be a mistake; after it the same word
            // goes into args for the command to judge.
            error = QStringLiteral("unknown option %1").arg(arg);
            return std::nullopt;
        } else {
            cl.args << arg;
        }
    }
    // Tested after the loop because the command may come later than the list: in `--address 3,5-9
    // grab` it is still unknown when the list is read. A list with no command at all is refused
    // here too.
    if (!cl.line.addresses.empty() && cl.command != QLatin1String("profile") &&
        cl.command != QLatin1String("check")) {
        error = QStringLiteral(
            "--address takes one address; a list (3,5-9) is for profile apply and check");
        return std::nullopt;
    }
    return cl;
}

std::vector<std::optional<std::uint8_t>> camerasOf(const LineOptions& line) {
    std::vector<std::optional<std::uint8_t>> cameras(line.addresses.begin(), line.addresses.end());
    if (cameras.empty()) {
        // The one entry may itself be empty, which means a camera spoken to without an address.
        // The result therefore has at least one entry.
        cameras.push_back(line.address);
    }
    return cameras;
}

QString commandWord(const QStringList& arguments) {
    // Must name the same options for which parseCommandLine takes a value; the value of one left
    // out would be returned as the command. With --speed in the list, `--speed x grab` gives grab,
    // although the parser refuses x.
    static const QStringList valued{QStringLiteral("--port"), QStringLiteral("--device"),
                                    QStringLiteral("--config"), QStringLiteral("--speed"),
                                    QStringLiteral("--address")};
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (valued.contains(arguments[i])) {
            ++i;
        } else if (!arguments[i].startsWith(QLatin1Char('-'))) {
            return arguments[i];
        }
    }
    return {};
}

std::optional<std::vector<std::uint8_t>> readAddressList(const QString& text) {
    std::vector<std::uint8_t> out;
    // One flag for each possible address keeps the order given while dropping repeats: 5,3-6 gives
    // 5, 3, 4, 6.
    std::vector<bool> seen(256, false);
    for (const QString& item : text.split(QLatin1Char(','))) {
        const QStringList ends = item.split(QLatin1Char('-'));
        const auto first = readNumber(ends.value(0).trimmed(), 0, 255);
        // An item without a dash is a range of one, so 3 is read as 3-3.
        const auto last = ends.size() == 2 ? readNumber(ends[1].trimmed(), 0, 255) : first;
        // One bad item refuses the whole list, as does a range written downwards such as 9-5. The
        // ends are compared last, when both are known to hold a number.
        if (ends.size() > 2 || !first || !last || *first > *last) {
            return std::nullopt;
        }
        // The counter is an int because an eight-bit one would wrap from 255 to 0 and never leave
        // a range that ends at 255.
        for (int a = *first; a <= *last; ++a) {
            if (!seen[static_cast<std::size_t>(a)]) {
                seen[static_cast<std::size_t>(a)] = true;
                out.push_back(static_cast<std::uint8_t>(a));
            }
        }
    }
    return out;
}

std::optional<QString> configurationProblem(const LineOptions& line) {
    // A device path makes the port name, and with it the default file, needless. A file named by
    // --config is tested even then.
    if (!line.configGiven && !line.device.isEmpty()) {
        return std::nullopt;  // nothing to look up
    }
    QByteArray bytes;
    QString error;
    // The bytes are thrown away; only the result of the read counts. A missing file gets its text
    // here, while a failed read passes on what is in error.
    switch (readProfileFile(line.config, bytes, error)) {
        case FileRead::Read:
            return std::nullopt;
        case FileRead::Missing:
            if (!line.configGiven) {
                return std::nullopt;
            }
            error = QStringLiteral("no such file");
            break;
        case FileRead::Failed:
            break;
    }
    return QStringLiteral("cannot read the configuration file %1: %2").arg(line.config, error);
}

// The defaults COM1, 9600 and Nocta.ini and the list of speeds are typed into this text, so a
// change to LineOptions or to the parser has to be made here as well.
const char* lineOptionsHelp() {
    return "Line options (any command, before or after it):\n"
           "  --port NAME      port name, default COM1; looked up in [Ports] of the\n"
           "                   configuration file (COM1=/dev/ttyUSB0); a COMn that is not\n"
           "                   there means /dev/ttyS<n-1>, as in the panel\n"
           "  --device PATH    open this device, whatever the port name; a serial server\n"
           "                   on the network is rfc2217://HOST:PORT or tcp://HOST:PORT\n"
           "  --config FILE    the configuration file to read [Ports] from, default\n"
           "                   Nocta.ini in the current directory (it is never written);\n"
           "                   one that is there but cannot be read stops the program\n"
           "  --speed BAUD     the line speed: 9600 (default), 57600, 115200, 230400,\n"
           "                   460800 or 921600\n"
           "  --rs485          switch RTS around every byte, for an RS-485 adapter\n"
           "  --address N      addressed mode: talk to the camera at bus address N (0..255);\n"
           "                   profile apply takes a list: 3,5-9\n"
           "  --help           help for the command given, or for the program\n";
}

}  // namespace nocta::cli
