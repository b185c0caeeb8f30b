// noctad: the line service. Owns the lines its configuration names, polls every camera on them
// and serves the metrics and the JSON API over HTTP.
#include "new_token.h"
#include "service/line_service.h"
#include "service/service_config.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace {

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
    "Exit status 0 after SIGTERM or SIGINT; 2 when the configuration is refused (the message\n"
    "names the file, the line and the key) or a token NAME is; 1 when an address cannot be\n"
    "listened on.\n";

int signalPipe[2] = {-1, -1};

// The handler only says which signal came; the event loop does the rest.
void onSignal(int signal) {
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

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString configPath;
    bool checkOnly = false;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h")) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (args[i] == QLatin1String("--version")) {
            std::printf("noctad %s\n", NOCTA_VERSION);
            return 0;
        }
        if (args[i] == QLatin1String("--new-token")) {
            return nocta::runNewToken(args.mid(i + 1));
        }
        if (args[i] == QLatin1String("--check")) {
            checkOnly = true;
        } else if (args[i] == QLatin1String("--config") && i + 1 < args.size()) {
            configPath = args[++i];
        } else {
            std::fprintf(stderr, "noctad: unknown argument %s\n%s", args[i].toUtf8().constData(),
                         kHelp);
            return 2;
        }
    }
    if (configPath.isEmpty()) {
        std::fprintf(stderr, "noctad: --config FILE is needed\n%s", kHelp);
        return 2;
    }
    auto loaded = nocta::loadServiceConfig(configPath);
    if (const auto* error = std::get_if<nocta::ConfigError>(&loaded)) {
        std::fprintf(stderr, "noctad: %s\n", error->text().toUtf8().constData());
        return 2;
    }
    const auto& config = std::get<nocta::ServiceConfig>(loaded);
    sayWarnings(config.warnings);
    if (checkOnly) {
        std::printf("noctad: %s is taken: %zu lines\n", configPath.toUtf8().constData(),
                    config.lines.size());
        return 0;
    }
    // Signals are taken before anything starts, so that none is missed or kills the service.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        std::perror("noctad: socketpair");
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
    nocta::LineService service(std::get<nocta::ServiceConfig>(std::move(loaded)));
    QString error;
    if (!service.start(error)) {
        std::fprintf(stderr, "noctad: %s\n", error.toUtf8().constData());
        return 1;
    }
    std::fprintf(stderr, "noctad: listening on port %u\n", unsigned{service.port()});
    std::fflush(stderr);

    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char signal = 0;
        if (::read(signalPipe[0], &signal, 1) != 1) {
            return;
        }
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
        sayWarnings(taken.warnings);
        QStringList said;
        service.reload(std::move(taken), said);
        for (const QString& s : said) {
            std::fprintf(stderr, "noctad: reload: %s\n", s.toUtf8().constData());
        }
        std::fflush(stderr);
    });
    const int status = app.exec();
    std::fputs("noctad: stopping\n", stderr);
    std::fflush(stderr);
    service.stop();
    std::fputs("noctad: stopped\n", stderr);
    std::fflush(stderr);
    return status;
}
