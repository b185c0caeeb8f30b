#pragma once

#include "protocol/address_list.h"
#include "protocol/named_commands.h"  // readNumber, which the options share

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace nocta::cli {

// The line to the camera, from the options every command shares.
struct LineOptions {
    QString port = QStringLiteral("COM1");  // looked up in [Ports] of the configuration file
    QString device;                         // a device path; overrides the port name
    std::int32_t speed = 9600;
    bool speedGiven = false;  // --speed was given
    bool rs485 = false;
    std::optional<std::uint8_t> address;  // addressed mode when set
    // --address LIST (3,5-9): several cameras, each in addressed mode; only for the commands
    // that take a list (profile apply), and then `address` is not set.
    std::vector<std::uint8_t> addresses;
    QString config = QStringLiteral("Nocta.ini");
    bool configGiven = false;  // named by --config, so it must be there
};

// The cameras a command that takes a list addresses: each of --address LIST, or else the one
// camera of the line options (addressed when --address named one).
std::vector<std::optional<std::uint8_t>> camerasOf(const LineOptions& line);

// An option of a command's own: its name without the dashes, and its value's name (none for a
// switch).
struct OptionSpec {
    const char* name;
    const char* value = nullptr;
};
QList<QCommandLineOption> makeOptions(std::initializer_list<OptionSpec> specs);

struct CommandLine {
    LineOptions line;
    QString command;   // empty: none given
    QStringList args;  // the words after the command that are no option
    bool help = false;
    bool version = false;
    // What was read, the command's own options with the rest.
    std::shared_ptr<const QCommandLineParser> parser;
};

// Reads the line options and `commandOptions` wherever they stand; the first word that is no
// option is the command, and the words after it are left to it. On a mistake returns nothing
// and says why in `error`.
std::optional<CommandLine> parseCommandLine(const QStringList& arguments,
                                            const QList<QCommandLineOption>& commandOptions,
                                            QString& error);

// Why the configuration file the options need cannot be used, or nothing when it can. The
// default Nocta.ini is read only for a port name and may be missing; a file named by --config
// must be there. Either must be a readable regular file of a sensible size.
std::optional<QString> configurationProblem(const LineOptions& line);

// The command a command line names even when its options are wrong: the first word that is
// neither an option nor a line option's value. Empty when there is none.
QString commandWord(const QStringList& arguments);

// The line options' names, for the help texts and the tests that hold them to the parser.
QList<QCommandLineOption> lineOptions();

// "BEFORE9600 (default), 57600, ... or 921600".
QString speedsWithDefault(const QString& before);

// The shared options as --help prints them.
QString lineOptionsHelp();

}  // namespace nocta::cli
