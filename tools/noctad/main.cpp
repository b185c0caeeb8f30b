// noctad: the line service. Owns the lines its configuration names, polls every camera on them
// and serves the metrics and the JSON API over HTTP.
#include "exit_codes.h"
#include "new_token.h"
#include "service/line_service.h"
#include "service/service_config.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Ends at the heading of the exit status table, whose rows helpText adds from kNoctadExits.
const char* const kHelp =
    "Usage: noctad --config FILE [--check]\n"
    "       noctad --new-token NAME\n"
    "       noctad --help | --version\n"
    "\n"
    "The line service: owns the camera lines named in FILE (noctad.ini), reads every camera's\n"
    "settings back once per PollSeconds, and serves on the [Service] Listen address:\n"
    "  GET  /metrics                      the Prometheus text format, from the last polls\n"
    "  GET  /api/v1/lines, /api/v1/cameras  what the polls saw, as JSON\n"
    "  POST /api/v1/lines/LINE/cameras/ADDRESS/readback|settings|commands\n"
    "  GET  /api/v1/lines/LINE/cameras/ADDRESS/frame.png|frame.bmp\n"
    "Requests that send to a camera need \"Authorization: Bearer TOKEN\" when the\n"
    "configuration names a TokenFile. Line and camera state changes go to standard error.\n"
    "A line with Share=ADDRESS:PORT has an RFC 2217 port there for one client at a time (the\n"
    "panel, nocta-cli --device rfc2217://ADDRESS:PORT): the client uses the line as a local\n"
    "port, and the service polls only between its transactions, once the client has been\n"
    "quiet for ShareQuietMs (default 1000).\n"
    "\n"
    "  --check   reads the configuration (and its token and profile files), says whether it\n"
    "            is taken, and ends\n"
    "  --new-token NAME  prints a line \"NAME TOKEN\" for the TokenFile: a new random token\n"
    "            (32 bytes, base64url) under NAME (letters, digits, - and _), and ends:\n"
    "            noctad --new-token ops >> /etc/nocta/token\n"
    "\n"
    "SIGTERM and SIGINT stop it: no new request is taken, those in flight are answered (503\n"
    "\"the service is stopping\" for those that cannot finish), the work under way ends at its\n"
    "next safe point and the ports close, within 5 s. SIGHUP reads FILE again: lines that did\n"
    "not change go on untouched, changed lines restart, new ones start, removed ones stop, the\n"
    "names file and the tokens are read again; a file with an error is refused in the log and\n"
    "the running configuration stays (check it first with --check).\n"
    "\n"
    "Exit status:\n";

// The help text with its exit status table.
QString helpText() {
    QString text = QString::fromUtf8(kHelp);
    for (const nocta::NoctadExitInfo& e : nocta::kNoctadExits) {
        // "  2  the configuration...", wrapped at 80 columns under the meaning's start.
        QString line = QStringLiteral("  %1  ").arg(e.code);
        // The width of "  2  ", five columns, which is where continuation lines start too.
        const qsizetype indent = line.size();
        for (const QString& word : QString::fromUtf8(e.meaning).split(QLatin1Char(' '))) {
            // The text wraps when the blank and the word would pass column 80: after 75 columns a
            // word of 4 still fits, one of 5 does not. The test against indent keeps a line's
            // first word from wrapping, so an overlong word gets a line of its own and no empty
            // line before it.
            if (line.size() > indent && line.size() + 1 + word.size() > 80) {
                text += line + QLatin1Char('\n');
                line = QString(indent, QLatin1Char(' '));
            } else if (line.size() > indent) {
                line += QLatin1Char(' ');
            }
            line += word;
        }
        text += line + QLatin1Char('\n');
    }
    return text;
}

void printTo(std::FILE* to, const QString& text) {
    std::fputs(text.toUtf8().constData(), to);
}

// For faults in the command line: the reason, then the whole help, on standard error. Errors in
// the configuration file are printed by main without the help, though both end with the same
// status.
int refused(const QString& why) {
    printTo(stderr, QStringLiteral("noctad: ") + why + QLatin1Char('\n') + helpText());
    return nocta::kConfigRefused;
}

// The handler writes to end 1 and the event loop reads from end 0. They are global because a
// signal handler is given nothing but the signal's number.
int signalPipe[2] = {-1, -1};

// The handler only says which signal came; the event loop does the rest.
void onSignal(int signal) {
    // One byte is enough for the three signals handled here. write may be called from a signal
    // handler, which most Qt and stdio calls may not. Its result is dropped because the handler
    // could do nothing about a failure.
    const char b = static_cast<char>(signal);
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &b, 1);
}

void sayWarnings(const QStringList& warnings) {
    for (const QString& w : warnings) {
        std::fprintf(stderr, "noctad: warning: %s\n", w.toUtf8().constData());
    }
    std::fflush(stderr);
}

}  // namespace

// Options that only print or make something end first, then the configuration is loaded, the
// signals are taken, the service starts and the event loop runs until a signal ends it. Each step
// returns its own exit status on failure, so nothing later has been started by then.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    // A word after a single dash is read as one long option: -check means --check, not a row of
    // one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(
        {QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}),
         QCommandLineOption(QStringLiteral("version")), QCommandLineOption(QStringLiteral("check")),
         QCommandLineOption(QStringLiteral("config"), QString(), QStringLiteral("FILE")),
         QCommandLineOption(QStringLiteral("new-token"), QString(), QStringLiteral("NAME"))});
    QStringList args = app.arguments();
    // --new-token with nothing after it is a missing NAME, which the option itself says.
    if (args.size() > 1 && args.back() == QLatin1String("--new-token")) {
        return nocta::runNewToken({});
    }
    if (!parser.parse(args)) {
        if (parser.unknownOptionNames().isEmpty()) {
            return refused(parser.errorText());
        }
        // The unknown option as it was written.
        const QString name = parser.unknownOptionNames().front();
        QString written = QStringLiteral("--") + name;
        // The parser gives the bare name only, so the argument that held it is looked up: for
        // "-foo=3" the dash and the value are cut off, "foo" matches, and the message shows
        // "-foo=3". If none matches, the name with two dashes is shown.
        for (const QString& arg : args.mid(1)) {
            const QString bare = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
            if (arg.startsWith(QLatin1Char('-')) && bare.section(QLatin1Char('='), 0, 0) == name) {
                written = arg;
                break;
            }
        }
        return refused(QStringLiteral("unknown argument ") + written);
    }
    // Tested before the other options, so --help wins over whatever else was given, --config
    // included.
    if (parser.isSet(QStringLiteral("help"))) {
        printTo(stdout, helpText());
        return nocta::kStopped;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("noctad %s\n", NOCTA_VERSION);
        return nocta::kStopped;
    }
    if (parser.isSet(QStringLiteral("new-token"))) {
        // Anything after the NAME is refused with it.
        return nocta::runNewToken(QStringList{parser.value(QStringLiteral("new-token"))} +
                                  parser.positionalArguments());
    }
    if (!parser.positionalArguments().isEmpty()) {
        return refused(QStringLiteral("unknown argument ") + parser.positionalArguments().front());
    }
    const QString configPath = parser.value(QStringLiteral("config"));
    const bool checkOnly = parser.isSet(QStringLiteral("check"));
    if (configPath.isEmpty()) {
        return refused(QStringLiteral("--config FILE is needed"));
    }
    auto loaded = nocta::loadServiceConfig(configPath);
    if (const auto* error = std::get_if<nocta::ConfigError>(&loaded)) {
        std::fprintf(stderr, "noctad: %s\n", error->text().toUtf8().constData());
        return nocta::kConfigRefused;
    }
    // Refers into loaded, which is moved into the service further down, so config must not be used
    // after that.
    const auto& config = std::get<nocta::ServiceConfig>(loaded);
    sayWarnings(config.warnings);
    // Ends before the signals are taken and the service is built, so --check opens no port and can
    // run beside a working service.
    if (checkOnly) {
        std::printf("noctad: %s is taken: %zu lines\n", configPath.toUtf8().constData(),
                    config.lines.size());
        return nocta::kStopped;
    }
    // Signals are taken before anything starts, so that none is missed or kills the service.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        std::perror("noctad: socketpair");
        return nocta::kCannotListen;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    ::sigemptyset(&action.sa_mask);
    // The three share one handler; the byte it writes tells them apart. A signal that comes while
    // the service is still starting waits in the socket and is acted on once the event loop runs.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
    nocta::LineService service(std::get<nocta::ServiceConfig>(std::move(loaded)));
    QString error;
    if (!service.start(error)) {
        std::fprintf(stderr, "noctad: %s\n", error.toUtf8().constData());
        return nocta::kCannotListen;
    }
    std::fprintf(stderr, "noctad: listening on port %u\n", unsigned{service.port()});
    std::fflush(stderr);

    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char signal = 0;
        // Takes one byte at a time. The notifier fires again while bytes are left, so signals that
        // came close together are handled one after the other, in order.
        if (::read(signalPipe[0], &signal, 1) != 1) {
            return;
        }
        // SIGTERM and SIGINT only leave the event loop; the service is stopped after exec returns,
        // not from inside this callback.
        if (signal != SIGHUP) {
            app.quit();
            return;
        }
        // A reload: the file read and checked whole first; a refused one leaves all as it is.
        auto again = nocta::loadServiceConfig(configPath);
        if (const auto* refused = std::get_if<nocta::ConfigError>(&again)) {
            std::fprintf(stderr, "noctad: reload refused, the running configuration stays: %s\n",
                         refused->text().toUtf8().constData());
            std::fflush(stderr);
            return;
        }
        auto& taken = std::get<nocta::ServiceConfig>(again);
        // The warnings have to be printed before reload, which is given the configuration by move.
        sayWarnings(taken.warnings);
        QStringList said;
        // The service fills the list with what it has to say about the reload, and the lines are
        // printed after it returns.
        service.reload(std::move(taken), said);
        for (const QString& s : said) {
            std::fprintf(stderr, "noctad: reload: %s\n", s.toUtf8().constData());
        }
        std::fflush(stderr);
    });
    // quit() ends the loop with 0, the same value as kStopped.
    const int status = app.exec();
    std::fputs("noctad: stopping\n", stderr);
    std::fflush(stderr);
    // Stopped explicitly, while the application object still exists and before the last message,
    // so that "stopped" is printed only after stop() has returned.
    service.stop();
    std::fputs("noctad: stopped\n", stderr);
    std::fflush(stderr);
    return status;
}
