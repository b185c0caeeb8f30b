/*
 * Turns the command line into ProgramOptions, answers what needs no window, and enters the chosen
 * folder. Reading works on plain argc and argv, so it can run before a QApplication exists. A
 * mistake is only stored while reading; answerWithoutWindows prints it and gives the exit status.
 * enterDirectory has to come before Nocta.ini is looked up, since that file is sought in the
 * working directory.
 */
#include "app/program_options.h"

#include <QCommandLineParser>
#include <QDir>
#include <QStringList>

#include <cstdio>

namespace nocta {

namespace {

// Written by hand, not generated by the parser: a change to the options added in
// readProgramOptions has to be made here too.
const char* const kHelp =
    "Usage: nocta [--directory DIR] [--language ru|en]\n"
    "       nocta --help | --version\n"
    "\n"
    "The control panel of a night-vision television camera on a serial line (RS-232 or\n"
    "RS-485); its windows are in Russian, or in English when asked. It reads and writes\n"
    "Nocta.ini and writes the frame files Nocta_A<address>_<n>.bmp in its working\n"
    "directory, and nothing else.\n"
    "\n"
    "  --directory DIR  run in DIR, making it when it is missing; a leading ~/ stands for\n"
    "                   the home folder (the desktop menu starts the panel in ~/Nocta)\n"
    "  --language ru|en the language of the windows for this run; without it [Setup]\n"
    "                   Language= of Nocta.ini (set from the main window's context menu)\n"
    "                   decides, and Russian when that is missing\n"
    "  --help           print this text\n"
    "  --version        print the version\n"
    "Qt's own options (-platform, -style, ...) are taken as well.\n"
    "\n"
    "Environment:\n"
    "  NOCTA_TRAFFIC_LOG=FILE   append every byte of the line to FILE as well\n"
    "  QT_LOGGING_RULES=\"nocta.link.debug=true\"   log why the port fails\n"
    "\n"
    "See also: nocta-cli(1), nocta-camsim(1).\n";

}  // namespace

// The match is exact and case-sensitive: "RU" and "en_US" are both refused.
bool isPanelLanguage(const QString& language) {
    return language == QLatin1String("ru") || language == QLatin1String("en");
}

ProgramOptions readProgramOptions(int argc, const char* const* argv) {
    ProgramOptions options;
    QStringList args;
    for (int i = 0; i < argc; ++i) {
        // The program name stays in as the first entry, because QCommandLineParser skips that one.
        args << QString::fromLocal8Bit(argv[i]);
    }
    QCommandLineParser parser;
    // Makes -style one option name instead of a run of single letters, among which an h would
    // count as help; -h itself still matches as a one-letter name.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(
        {QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}),
         QCommandLineOption(QStringLiteral("version")),
         QCommandLineOption(QStringLiteral("directory"), QString(), QStringLiteral("DIR")),
         QCommandLineOption(QStringLiteral("language"), QString(), QStringLiteral("ru|en"))});
    // Qt's own options (-platform, -style...) are unknown here and left to QApplication: the
    // parse goes on past them, and its verdict on them is not ours to give.
    parser.parse(args);
    options.help = parser.isSet(QStringLiteral("help"));
    options.version = parser.isSet(QStringLiteral("version"));
    if (parser.isSet(QStringLiteral("directory"))) {
        options.directory = parser.value(QStringLiteral("directory"));
        // An empty value given outright is a mistake, while an option left out keeps the empty
        // string that means "stay here".
        if (options.directory.isEmpty()) {
            options.error = QStringLiteral("--directory needs a folder");
            return options;
        }
    }
    if (parser.isSet(QStringLiteral("language"))) {
        options.language = parser.value(QStringLiteral("language"));
        if (!isPanelLanguage(options.language)) {
            options.error = QStringLiteral("--language takes ru or en");
            return options;
        }
    }
    return options;
}

std::optional<int> answerWithoutWindows(const ProgramOptions& options) {
    // Checked ahead of help: `--help --language fr` sets both help and error, so it prints the
    // error and gives 2, not the help text.
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "nocta: %s (try nocta --help)\n", qPrintable(options.error));
        return 2;
    }
    if (options.help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("nocta %s\n", NOCTA_VERSION);
        return 0;
    }
    return std::nullopt;
}

bool enterDirectory(const QString& directory, QString& path) {
    // mid(1) drops only the tilde and keeps the slash: "~/shots" becomes the home path plus
    // "/shots". A "~" without a slash after it is taken literally.
    path =
        directory.startsWith(QLatin1String("~/")) ? QDir::homePath() + directory.mid(1) : directory;
    // An empty path succeeds before the disk is touched. mkpath also succeeds on a folder that
    // already exists, and setCurrent is tried only after it.
    return path.isEmpty() || (QDir().mkpath(path) && QDir::setCurrent(path));
}

}  // namespace nocta
