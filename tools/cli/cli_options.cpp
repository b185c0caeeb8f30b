/*
 * Turns the words after the program's name into a CommandLine. The words are first walked with the
 * same option list the parser gets, so that the usual mistakes are reported in the tool's own
 * words; then QCommandLineParser reads them, and the values are checked one by one into
 * LineOptions. The first problem found ends the reading with its text in `error`. Two further
 * helpers serve callers outside that path: one finds the command's name even when the options are
 * wrong, the other tries the configuration file. The help text takes its default speed from
 * LineOptions itself.
 */
#include "cli_options.h"

#include "config/profile_file.h"
#include "exit_codes.h"
#include "protocol/speed_codes.h"

namespace nocta::cli {

namespace {

// The option a command-line word gives, without its dashes and any "=value"; empty for a word
// that is no option.
QString optionName(const QString& arg) {
    // A lone "-" is a word, not an option, and so is an empty argument.
    if (!arg.startsWith(QLatin1Char('-')) || arg.size() < 2) {
        return {};
    }
    // Both "--speed" and "-speed" give "speed", matching the parser's long-option mode.
    const QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    // With no "=", indexOf gives -1 and left(-1) returns the whole name; "speed=9600" is cut at 5
    // to "speed".
    return name.left(name.indexOf(QLatin1Char('=')));
}

// The names the options answer to, aliases included. `valued` is the part of `all` whose options
// take a value, which tells a walk over the words whether to skip the next one.
struct Known {
    QStringList all;
    QStringList valued;
    bool has(const QString& name) const { return all.contains(name); }
    bool takesValue(const QString& name) const { return valued.contains(name); }
};

// An option with an empty value name is a switch; this is also how QCommandLineOption itself tells
// the two apart.
Known knownOf(const QList<QCommandLineOption>& options) {
    Known known;
    for (const QCommandLineOption& o : options) {
        known.all += o.names();
        if (!o.valueName().isEmpty()) {
            known.valued += o.names();
        }
    }
    return known;
}

// What is wrong with `arguments` that the parser would word in its own way: a valued option
// with nothing after it, or an option nobody takes. Empty when there is nothing of the kind.
QString mistake(const QStringList& arguments, const Known& known) {
    // Changes only the wording: an unknown option after the first plain word is called an
    // argument, one before it an option.
    bool commandSeen = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // After "--" the parser takes every word as positional, so there is no option left to
        // judge.
        if (arg == QLatin1String("--")) {
            return {};
        }
        const QString name = optionName(arg);
        if (name.isEmpty()) {
            commandSeen = true;
            continue;
        }
        if (!known.has(name)) {
            // Names the option without its value: "--foo=3" is reported as "--foo".
            const qsizetype equals = arg.indexOf(QLatin1Char('='));
            return (commandSeen ? QStringLiteral("unknown argument %1")
                                : QStringLiteral("unknown option %1"))
                .arg(equals < 0 ? arg : arg.left(equals));
        }
        // "--speed=9600" carries its value with it, while "--speed 9600" takes the next word, even
        // one that begins with a dash, as the parser does.
        if (known.takesValue(name) && !arg.contains(QLatin1Char('='))) {
            if (i + 1 >= arguments.size()) {
                return QStringLiteral("%1 needs a value").arg(arg);
            }
            // Steps over the value, so that it is neither judged as an option nor taken for the
            // command.
            ++i;
        }
    }
    return {};
}

}  // namespace

// A null `value` becomes an empty value name, which makes the option a switch. The descriptions
// stay empty because the help texts are written out by hand.
QList<QCommandLineOption> makeOptions(std::initializer_list<OptionSpec> specs) {
    QList<QCommandLineOption> out;
    for (const OptionSpec& s : specs) {
        out << QCommandLineOption(QString::fromLatin1(s.name), QString(),
                                  s.value ? QString::fromLatin1(s.value) : QString());
    }
    return out;
}

// A name added here is accepted and, if it has a value, skipped by commandWord; it takes effect
// only once parseCommandLine also copies it into LineOptions.
QList<QCommandLineOption> lineOptions() {
    return makeOptions({{"port", "NAME"},
                        {"device", "PATH"},
                        {"config", "FILE"},
                        {"speed", "BAUD"},
                        {"rs485"},
                        {"address", "N"}});
}

std::optional<CommandLine> parseCommandLine(const QStringList& arguments,
                                            const QList<QCommandLineOption>& commandOptions,
                                            QString& error) {
    // Shared because the CommandLine keeps it: CommandArgs holds a plain reference to a parser and
    // reads the command's own options from it later.
    auto parser = std::make_shared<QCommandLineParser>();
    // "-speed" is --speed, never -s -p -e -e -d.
    parser->setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Help and version are ordinary switches here: parse(), unlike process(), neither prints nor
    // exits, so acting on them is left to the caller.
    const QList<QCommandLineOption> own{
        QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}),
        QCommandLineOption(QStringLiteral("version"))};
    // Names must differ across the three lists, since the parser accepts a name only once.
    const QList<QCommandLineOption> all = own + lineOptions() + commandOptions;
    parser->addOptions(all);
    if (QString said = mistake(arguments, knownOf(all)); !said.isEmpty()) {
        error = said;
        return std::nullopt;
    }
    // The program's name first, as the parser expects it.
    if (!parser->parse(QStringList{QStringLiteral("nocta-cli")} + arguments)) {
        // Reached for what mistake() lets through, such as a value given to a switch: "--rs485=1".
        error = parser->errorText();
        return std::nullopt;
    }
    CommandLine cl;
    cl.help = parser->isSet(QStringLiteral("help"));
    cl.version = parser->isSet(QStringLiteral("version"));
    cl.args = parser->positionalArguments();
    // "grab a.bmp" leaves "grab" as the command and "a.bmp" alone in `args`.
    if (!cl.args.isEmpty()) {
        cl.command = cl.args.takeFirst();
    }
    // Both helpers refer to `parser`, so it may be moved from only after their last use.
    const auto given = [&parser](const char* name) { return parser->isSet(QLatin1String(name)); };
    const auto value = [&parser](const char* name) { return parser->value(QLatin1String(name)); };
    if (given("port")) {
        // "--port=" has a value as far as mistake() and the parser can tell, but an empty one, so
        // it is caught here. When an option is repeated, value() gives the last.
        if (value("port").isEmpty()) {
            error = QStringLiteral("--port needs a port name");
            return std::nullopt;
        }
        cl.line.port = value("port");
    }
    if (given("device")) {
        // Empty would mean no device at all, and quietly the port name instead.
        if (value("device").isEmpty()) {
            error = QStringLiteral("--device needs a device path");
            return std::nullopt;
        }
        cl.line.device = value("device");
    }
    if (given("config")) {
        if (value("config").isEmpty()) {
            error = QStringLiteral("--config needs a file name");
            return std::nullopt;
        }
        cl.line.config = value("config");
        // Sets "--config Nocta.ini" apart from the same name by default: only the named file has
        // to exist.
        cl.line.configGiven = true;
    }
    cl.line.rs485 = given("rs485");
    if (given("speed")) {
        const auto speed = readNumber(value("speed"), 1, 10'000'000);
        // Being in range is not enough, the speed must also have a code: 1234 is a number but no
        // line speed.
        if (!speed || !speedCode(*speed)) {
            error = QStringLiteral("--speed needs one of ") + lineSpeedsText();
            return std::nullopt;
        }
        cl.line.speed = *speed;
        cl.line.speedGiven = true;
    }
    if (given("address")) {
        const QString v = value("address");
        const auto address = readNumber(v, 0, 255);
        // The list form is tried only when the value is no single number, so at most one of
        // `address` and `addresses` is set: "3" fills the first, "3,5-9" the second.
        const auto list = address ? std::nullopt : readAddressList(v);
        if (!address && !list) {
            error = QStringLiteral(
                "--address needs a number from 0 to 255 (profile apply: "
                "a list such as 3,5-9)");
            return std::nullopt;
        }
        if (address) {
            cl.line.address = static_cast<std::uint8_t>(*address);
        } else {
            cl.line.addresses = *list;
        }
    }
    // Checked last because --address may stand before the command. A single address passes with
    // any command, and the word after "profile" is not looked at here.
    if (!cl.line.addresses.empty() && cl.command != QLatin1String("profile") &&
        cl.command != QLatin1String("check")) {
        error = QStringLiteral(
            "--address takes one address; a list (3,5-9) is for profile apply and check");
        return std::nullopt;
    }
    cl.parser = std::move(parser);
    return cl;
}

// The result is never empty, so a caller can simply loop over it: with no --address it holds one
// empty entry, the camera spoken to without an address.
std::vector<std::optional<std::uint8_t>> camerasOf(const LineOptions& line) {
    std::vector<std::optional<std::uint8_t>> cameras(line.addresses.begin(), line.addresses.end());
    if (cameras.empty()) {
        cameras.push_back(line.address);
    }
    return cameras;
}

// Only line options are known to take values here, so "grab --every 5" gives "grab" but "--every 5
// grab" gives "5".
QString commandWord(const QStringList& arguments) {
    const Known known = knownOf(lineOptions());
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString name = optionName(arguments[i]);
        if (name.isEmpty()) {
            return arguments[i];
        }
        if (known.takesValue(name) && !arguments[i].contains(QLatin1Char('='))) {
            ++i;
        }
    }
    return {};
}

std::optional<QString> configurationProblem(const LineOptions& line) {
    // With --device alone no port name is looked up, so the file does not matter; with --config as
    // well it is still tried.
    if (!line.configGiven && !line.device.isEmpty()) {
        return std::nullopt;  // nothing to look up
    }
    QByteArray bytes;
    QString error;
    // Only a trial: the bytes are dropped, and `error` carries the reason when the read failed.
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

// The default speed must be in the list, and its digits must not occur earlier inside another
// speed, since the note goes in after their first occurrence.
QString speedsWithDefault(const QString& before) {
    QString speeds = lineSpeedsText(" or ");
    const QString byDefault = QString::number(LineOptions{}.speed);
    speeds.insert(speeds.indexOf(byDefault) + byDefault.size(), QStringLiteral(" (default)"));
    return before + speeds;
}

// "  --speed BAUD     " is 19 columns wide, hence the indent given to wrapped(). That text ends
// with its own newline, so none follows %1.
QString lineOptionsHelp() {
    return QStringLiteral(
               "Line options (any command, before or after it):\n"
               "  --port NAME      port name, default COM1; looked up in [Ports] of the\n"
               "                   configuration file (COM1=/dev/ttyUSB0); a COMn that is not\n"
               "                   there means /dev/ttyS<n-1>, as in the panel\n"
               "  --device PATH    open this device, whatever the port name; a serial server\n"
               "                   on the network is rfc2217://HOST:PORT or tcp://HOST:PORT\n"
               "  --config FILE    the configuration file to read [Ports] from, default\n"
               "                   Nocta.ini in the current directory (it is never written);\n"
               "                   one that is there but cannot be read stops the program\n"
               "  --speed BAUD     %1"
               "  --rs485          switch RTS around every byte, for an RS-485 adapter\n"
               "  --address N      addressed mode: talk to the camera at bus address N (0..255);\n"
               "                   profile apply takes a list: 3,5-9\n"
               "  --help           help for the command given, or for the program\n")
        .arg(wrapped(speedsWithDefault(QStringLiteral("the line speed: ")), 19));
}

}  // namespace nocta::cli
