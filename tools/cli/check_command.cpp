// nocta-cli check: a monitoring plugin. On a port it reads each camera back once; --picture
// judges one frame; --service asks the line service what its polls saw.
#include "cli_line.h"
#include "commands.h"
#include "config/profile_json.h"
#include "exit_codes.h"
#include "picture_options.h"
#include "protocol/settings_profile.h"
#include "protocol/speed_codes.h"
#include "session/camera_reply.h"
#include "session/speed_probe.h"

#include <QElapsedTimer>

#include <algorithm>
#include <optional>

namespace nocta::cli {

// The words between percent signs, such as %speeds% and %plugin-states%, are placeholders that are
// still unfilled in this constant. The defaults of 500 and 1000 ms are typed out here and set
// again in CheckArgs, so change both together.
const char* const kCheckHelp =
    "Usage: nocta-cli check [--address LIST] [--profile FILE] [--warning-ms N] [--critical-ms N]\n"
    "                       [line options]\n"
    "       nocta-cli check --picture [--address N] [--baseline FILE]\n"
    "                       [--baseline-settings FILE.json] [--last-frame FILE] [--rows N]\n"
    "                       [--critical WORDS] [thresholds] [line options]\n"
    "       nocta-cli check --service URL [--line NAME] [--address LIST] [--token-file FILE]\n"
    "                       [--stale SECONDS] [--critical WORDS] [--ca-file FILE]\n"
    "\n"
    "A plugin for monitoring systems that run one (Nagios, Icinga, Zabbix, Checkmk): reads\n"
    "each camera's settings back once and prints one status line with performance data:\n"
    "  NOCTA OK - 2 cameras answer, all on profile | 'cam3_ms'=141ms;500;1000 ...\n"
    "\n"
    "  --address LIST   the cameras, addressed (3,5-9); without it the one camera on the line\n"
    "  --profile FILE   a profile file the cameras' settings are compared with\n"
    "  --warning-ms N   a readback slower than N ms is a warning (default 500)\n"
    "  --critical-ms N  a readback slower than N ms is critical (default 1000)\n"
    "The performance data gives each readback's time with the two as its ranges, warning\n"
    "then critical ('cam3_ms'=141ms;500;1000: above 500 a warning, above 1000 critical).\n"
    "When no camera answers at --speed, the first camera is asked at the other speeds\n"
    "(%speeds%), and the status line says\n"
    "where it answers: \"no camera answers at 9600; camera 3 answers at 115200: give\n"
    "--speed 115200\". Why a check is UNKNOWN is always in the status line: \"cannot\n"
    "open the port: ...: in use by another client\".\n"
    "\n"
    "With --picture it reads the camera's settings, downloads one frame (the first N rows\n"
    "only with --rows: the download stops after the block that holds row N) and judges it\n"
    "as `nocta-cli picture` does (see its --help), naming the problems in the status line\n"
    "and giving the figures as performance data, each with its threshold as the warning\n"
    "range:\n"
    "  NOCTA WARNING - cam0 picture: flat (...) | 'cam0_mean'=44.01;20:200;;0;255 ...\n"
    "\n"
    "  --picture          judge the picture, not the settings\n"
    "  --baseline FILE    the camera's reference frame: blurred and moved are judged against\n"
    "                     it (a frame file of nocta-cli grab, or the panel's)\n"
    "  --baseline-settings FILE.json\n"
    "                     the settings the baseline was taken at, a profile file (nocta-cli\n"
    "                     profile save): at other exposure, gain or night stages blurred and\n"
    "                     moved are not judged, and the status line says why\n"
    "  --last-frame FILE  the frame of the previous check, compared with for frozen; this\n"
    "                     check's frame then replaces it (the first check writes it)\n"
    "  --rows N           the first N rows only, 4 to 288: 72 rows take a quarter of the\n"
    "                     line time\n"
    "  --critical WORDS   these problems (dark,flat...) are CRITICAL; the others WARNING\n"
    "%picture-options%"
    "\n"
    "With --service it asks the line service noctad what its polls last saw (GET\n"
    "/api/v1/cameras and /api/v1/lines), taking no line time: it is right while a frame or\n"
    "a share client holds the line, and adds nothing to the line's traffic:\n"
    "  NOCTA OK - 2 cameras answer | 'cam3_up'=1;;1:;0;1 'cam3_age'=0.4s;;;0 ...\n"
    "Each camera is judged by the service's last poll of it: silent is CRITICAL, off its\n"
    "line's profile WARNING, a picture problem the service found WARNING (CRITICAL when\n"
    "--critical names it); a camera polled longer ago than --stale is UNKNOWN, since the\n"
    "service has not seen it since. The performance data gives each camera's state (1 up,\n"
    "critical below 1) and the age of its last poll.\n"
    "\n"
    "  --service URL      the service: http://HOST:PORT or https://HOST:PORT (its Listen)\n"
    "  --line NAME        the cameras of that line only; without it, every line's\n"
    "  --address LIST     those cameras only (3,5-9); each must be one the service polls\n"
    "  --token-file FILE  send the token in FILE (TOKEN, or NAME TOKEN, on its first line)\n"
    "                     as \"Authorization: Bearer\"; never in the clear (http://) to\n"
    "                     another host than this one\n"
    "  --stale SECONDS    a last poll older than this is UNKNOWN (default three times its\n"
    "                     line's PollSeconds)\n"
    "  --critical WORDS   these picture problems (dark,flat...) are CRITICAL, not WARNING\n"
    "  --ca-file FILE     the certificate (PEM) an https:// service is checked against, for\n"
    "                     one no authority of this host signed (noctad's own)\n"
    "The service is given 8 s to answer.\n"
    "\n"
    "%plugin-states%";

// The default branch takes kPluginUnknown and every value outside the three named states, so an
// unexpected number reads UNKNOWN and not OK.
const char* pluginStateWord(int state) {
    switch (state) {
        case kPluginOk:
            return "OK";
        case kPluginWarning:
            return "WARNING";
        case kPluginCritical:
            return "CRITICAL";
        default:
            return "UNKNOWN";
    }
}

// Prints the whole status line and hands back the matching exit code, so a caller ends with
// `return pluginUnknown(...)`. Going on after it would print a second status line, where a plugin
// should give one.
int pluginUnknown(const QString& why) {
    say(QStringLiteral("NOCTA UNKNOWN - ") + why);
    return kPluginUnknown;
}

// loadProfileFile gives either a profile or a problem. `why` is written only when the result is
// empty; on success it keeps what the caller had in it.
std::optional<SettingsProfile> loadProfile(const QString& file, QString& why) {
    auto loaded = loadProfileFile(file);
    if (const auto* problem = std::get_if<ProfileFileProblem>(&loaded)) {
        why = problem->text;
        return std::nullopt;
    }
    return std::get<SettingsProfile>(std::move(loaded));
}

// The options of all three ways of checking together. foreignOption walks this list, so an option
// left out here is not refused when it is given with the wrong way of checking.
QList<QCommandLineOption> checkOptions() {
    return makeOptions({{"profile", "FILE"},
                        {"warning-ms", "N"},
                        {"critical-ms", "N"},
                        {"picture"},
                        {"last-frame", "FILE"},
                        {"critical", "WORDS"},
                        {"service", "URL"},
                        {"line", "NAME"},
                        {"token-file", "FILE"},
                        {"stale", "SECONDS"},
                        {"ca-file", "FILE"}}) +
           sharedPictureOptions();
}

namespace {

// The options each way of checking takes besides the line options; any other is refused.
QStringList portOptions() {
    // --address is missing from these lists because the cameras come from LineOptions, not from
    // check's own options.
    return {QStringLiteral("profile"), QStringLiteral("warning-ms"), QStringLiteral("critical-ms")};
}

QStringList pictureCheckOptions() {
    QStringList out{QStringLiteral("picture"), QStringLiteral("last-frame"),
                    QStringLiteral("critical")};
    // Taken from the shared list itself, so an option added there is accepted with --picture
    // without a change here.
    for (const QCommandLineOption& o : sharedPictureOptions()) {
        out += o.names();
    }
    return out;
}

// "critical" stands here and in pictureCheckOptions, since both ways take it; on a port it is
// refused.
QStringList serviceOptions() {
    return {QStringLiteral("service"), QStringLiteral("line"),     QStringLiteral("token-file"),
            QStringLiteral("stale"),   QStringLiteral("critical"), QStringLiteral("ca-file")};
}

// The first of check's own options given that `allowed` does not hold.
std::optional<QString> foreignOption(const CommandArgs& args, const QStringList& allowed) {
    // Goes in the order of checkOptions, not of the command line, and stops at the first hit. With
    // --stale given and portOptions as `allowed`, "stale" is not in the list and the result is
    // "--stale".
    for (const QCommandLineOption& o : checkOptions()) {
        const QString name = o.names().front();
        if (args.has(name) && !allowed.contains(name)) {
            return QStringLiteral("--") + name;
        }
    }
    return std::nullopt;
}

// The limits hold their defaults until readArgs overwrites them; an empty profile means no
// comparison is made.
struct CheckArgs {
    QString profile;
    int warningMs = 500;
    int criticalMs = 1000;
};

// Returns nothing as soon as one argument is wrong, with the reason in `error`; runPortCheck puts
// that text in the status line.
std::optional<CheckArgs> readArgs(const CommandArgs& args, QString& error) {
    CheckArgs out;
    if (!args.words().isEmpty()) {
        error = QStringLiteral("unknown argument ") + args.words().front();
        return std::nullopt;
    }
    if (!args.takeNonEmpty("profile", out.profile, "a file", error)) {
        return std::nullopt;
    }
    for (const char* name : {"warning-ms", "critical-ms"}) {
        if (!args.has(name)) {
            continue;
        }
        // Both ends are allowed, so 1 and 600000 pass and 0 is refused.
        const auto v = readNumber(args.value(name), 1, 600'000);
        if (!v) {
            error = QStringLiteral("--%1 needs a number of milliseconds, 1 to 600000")
                        .arg(QLatin1String(name));
            return std::nullopt;
        }
        (name == std::string_view("warning-ms") ? out.warningMs : out.criticalMs) = *v;
    }
    // Compared only after both options are read, so a single given limit is held against the
    // other's default: --warning-ms 1200 alone is refused because the critical limit is still
    // 1000. Equal limits pass and simply leave no room for a warning.
    if (out.warningMs > out.criticalMs) {
        error = QStringLiteral("--warning-ms must not be above --critical-ms");
        return std::nullopt;
    }
    return out;
}

// Where the first camera answers when none did at the line's speed: one step of the speed
// probe over the other speeds. Nothing when it answers at none of them (or the server fixes the
// port's speed).
std::optional<std::int32_t> speedElsewhere(CliLine& line, std::int32_t speed,
                                           std::optional<std::uint8_t> address) {
    // Changes the speed of the open link, and nothing here sets it back. Call it last, as
    // runPortCheck does: a later read meant for the original speed could go out at another one.
    LineSession& session = line.session();
    // linkOpen() is tested first because the second half follows the link pointer.
    if (!session.linkOpen() || session.link()->speedFixed()) {
        return std::nullopt;
    }
    std::vector<std::int32_t> others;
    for (const std::int32_t s : lineSpeeds()) {
        if (s != speed) {
            others.push_back(s);
        }
    }
    // The probe starts at the link's speed: the first of the others, so none is tried twice.
    session.link()->SetBaudRate(others.front());
    ProbeHooks hooks;
    hooks.pump = pumpEvents;
    // A camera without an address is passed as false and 0; the flag tells it apart from a camera
    // whose address really is 0.
    const ProbeOutcome outcome =
        probeSpeed(session, others, {address.has_value(), address.value_or(0)}, hooks);
    if (outcome.end != ProbeEnd::Found) {
        return std::nullopt;
    }
    return outcome.speed;
}

// Arguments and profile are checked before the port is opened, so a mistake in them takes no line
// time. Each camera is then read once, and the worst finding becomes the state. Whatever keeps the
// check from judging at all returns UNKNOWN at once and never enters `state`.
int runPortCheck(const LineOptions& options, const CommandArgs& args) {
    QString error;
    const auto check = readArgs(args, error);
    if (!check) {
        return pluginUnknown(error);
    }
    std::optional<SettingsProfile> profile;
    if (!check->profile.isEmpty()) {
        QString why;
        profile = loadProfile(check->profile, why);
        if (!profile) {
            return pluginUnknown(
                QStringLiteral("cannot use the profile %1: %2").arg(check->profile, why));
        }
    }
    const auto cameras = camerasOf(options);
    CliLine line(options);
    if (line.open() != kOk) {
        return pluginUnknown(QStringLiteral("cannot open the port: ") + line.openProblem());
    }
    // `state` may only rise. The std::max calls below rely on the codes growing from OK through
    // WARNING to CRITICAL; CRITICAL, the highest used here, is assigned directly.
    int state = kPluginOk;
    int answering = 0;
    QStringList problems;
    QStringList perf;
    int offProfile = 0;
    for (const auto& address : cameras) {
        // The one camera on a line without addresses is called cam0, in the messages and in the
        // performance data.
        const QString name = QStringLiteral("cam%1").arg(address.value_or(0));
        QElapsedTimer clock;
        clock.start();
        // This goes to the session directly and not through CliLine::readSettings, so the reply is
        // not yet judged; isCameraReply does that below.
        const ReadbackResult reply =
            line.session().readSettings({address.has_value(), address.value_or(0)});
        // Taken before the reply is judged or compared, so the figure covers the readback alone.
        const qint64 ms = clock.elapsed();
        // A lost port says nothing about the cameras, so the whole check ends as UNKNOWN and the
        // findings gathered so far are dropped.
        if (reply.portClosed || !line.session().linkOpen()) {
            return pluginUnknown(QStringLiteral("the port %1 went away").arg(line.portText()));
        }
        // A reply that isCameraReply turns down counts as silent too. The camera then gets no
        // performance figure, and the `continue` keeps the profile comparison from reading
        // settings that may not be there.
        if (!isCameraReply(line.session(), reply)) {
            state = kPluginCritical;
            problems << QStringLiteral("%1 silent").arg(name);
            continue;
        }
        ++answering;
        perf << QStringLiteral("'%1_ms'=%2ms;%3;%4")
                    .arg(name)
                    .arg(ms)
                    .arg(check->warningMs)
                    .arg(check->criticalMs);
        // Both limits are exclusive. With the defaults, 500 ms is still fine, 501 is a warning,
        // 1000 is still a warning and 1001 is critical.
        if (ms > check->criticalMs) {
            state = kPluginCritical;
            problems << QStringLiteral("%1 took %2 ms").arg(name).arg(ms);
        } else if (ms > check->warningMs) {
            state = std::max<int>(state, kPluginWarning);
            problems << QStringLiteral("%1 took %2 ms").arg(name).arg(ms);
        }
        if (profile) {
            // This runs for slow cameras as well, so one camera can add two problems. Off profile
            // is only a warning, and std::max keeps it from lowering a CRITICAL set for the time.
            const auto differences = readbackDifferences(*profile, *reply.settings);
            if (!differences.empty()) {
                ++offProfile;
                state = std::max<int>(state, kPluginWarning);
                // Only the first difference is named, to keep the status line short; the camera
                // counts once in offProfile however many there are.
                problems << QStringLiteral("%1 off profile (%2 reads %3, not %4)")
                                .arg(name, differences[0].name, differences[0].found,
                                     differences[0].wanted);
            }
        }
    }
    // One answer is enough to show that the line's speed is right, so the other speeds are tried
    // only after total silence. If the probe finds nothing either, the code goes on with the
    // CRITICAL that the silent cameras have set.
    if (answering == 0) {
        // A camera at another speed is the check's mistake, not a dead camera.
        if (const auto elsewhere = speedElsewhere(line, options.speed, cameras.front())) {
            // The last arg() fills both %3 marks, so the speed found appears as the place of the
            // answer and again in the advice.
            return pluginUnknown(
                QStringLiteral("no camera answers at %1; %2 answers at %3: give --speed %3")
                    .arg(options.speed)
                    .arg(cameras.front() ? QStringLiteral("camera %1").arg(*cameras.front())
                                         : QStringLiteral("the camera"))
                    .arg(*elsewhere));
        }
    }
    // With 2 of 3 cameras answering this text stays. When all answer it is replaced by a shorter
    // one, "1 camera answers" or "2 cameras answer".
    QString summary = QStringLiteral("%1 of %2 cameras answer").arg(answering).arg(cameras.size());
    if (answering == static_cast<int>(cameras.size())) {
        summary = QStringLiteral("%1 camera%2 answer%3")
                      .arg(answering)
                      .arg(answering == 1 ? "" : "s")
                      .arg(answering == 1 ? "s" : "");
    }
    // The words cover only the cameras that answered, so a line can read "1 of 2 cameras answer,
    // all on profile; cam4 silent". Without the test for answering, a silent line would claim to
    // be on profile.
    if (profile && offProfile == 0 && answering > 0) {
        summary += QStringLiteral(", all on profile");
    }
    if (!problems.isEmpty()) {
        summary += QStringLiteral("; ") + problems.join(QStringLiteral(", "));
    }
    // The three texts go into one arg() call, which fills them in a single pass, so a percent sign
    // within the summary is not taken for a mark. The bar is written only when there are figures
    // to follow it.
    say(QStringLiteral("NOCTA %1 - %2%3")
            .arg(QLatin1String(pluginStateWord(state)), summary,
                 perf.isEmpty() ? QString() : QStringLiteral(" | ") + perf.join(QLatin1Char(' '))));
    // The same variable gives the word in the line and the exit code, so the two cannot disagree.
    return state;
}

}  // namespace

// Gives code outside this one the same UNKNOWN line and exit code for a check that is refused
// before runCheck can start.
int checkRefused(const QString& why) {
    return pluginUnknown(why);
}

// Picks one of three ways: the service, the picture or, with neither option, the port. Conflicts
// and foreign options are settled first, so a refused call opens no port and asks no service.
int runCheck(const LineOptions& options, const CommandArgs& args) {
    const bool service = args.has("service");
    const bool picture = args.has("picture");
    if (service && picture) {
        return pluginUnknown(QStringLiteral("--picture and --service exclude each other"));
    }
    // Must choose in the same order as the dispatch at the end, or the options would be tested
    // against the list of another way.
    const QStringList allowed = service   ? serviceOptions()
                                : picture ? pictureCheckOptions()
                                          : portOptions();
    // Refusing is better than ignoring here: someone who gives --stale on a port would otherwise
    // believe that it is in force.
    if (const auto foreign = foreignOption(args, allowed)) {
        return pluginUnknown(QStringLiteral("%1 is no option of check%2")
                                 .arg(*foreign, service   ? QStringLiteral(" --service")
                                                : picture ? QStringLiteral(" --picture")
                                                          : QStringLiteral(" on a port")));
    }
    if (service) {
        return runServiceCheck(options, args);
    }
    return picture ? runPictureCheck(options, args) : runPortCheck(options, args);
}

}  // namespace nocta::cli
