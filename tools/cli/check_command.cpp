#include "cli_line.h"
#include "commands.h"
#include "config/profile_file.h"
#include "config/profile_json.h"
#include "exit_codes.h"
#include "protocol/settings_profile.h"
#include "session/camera_reply.h"

#include <QElapsedTimer>

#include <optional>

namespace nocta::cli {

const char* const kCheckHelp =
    "Usage: nocta-cli check [--address LIST] [--profile FILE] [--warning-ms N] [--critical-ms N]\n"
    "                       [line options]\n"
    "       nocta-cli check --picture [--address N] [--baseline FILE]\n"
    "                       [--baseline-settings FILE.json] [--last-frame FILE] [--rows N]\n"
    "                       [--critical WORDS] [thresholds] [line options]\n"
    "\n"
    "A plugin for monitoring systems that run one (Nagios, Icinga, Zabbix, Checkmk): reads\n"
    "each camera's settings back once and prints one status line with performance data:\n"
    "  NOCTA OK - 2 cameras answer, all on profile | 'cam3_ms'=141ms;500;1000 ...\n"
    "\n"
    "  --address LIST   the cameras, addressed (3,5-9); without it the one camera on the line\n"
    "  --profile FILE   a profile file the cameras' settings are compared with\n"
    "  --warning-ms N   a readback slower than N ms is a warning (default 500)\n"
    "  --critical-ms N  a readback slower than N ms is critical (default 1000)\n"
    "\n"
    "Exit status 0 OK; 1 WARNING (a camera slow, or off the profile); 2 CRITICAL (a camera\n"
    "silent, a reply no camera sends, or a readback slower than --critical-ms); 3 UNKNOWN (the\n"
    "port cannot be opened, bad arguments, a profile that cannot be read).\n"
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
    "Exit status with --picture: 0 OK (no problem); 1 WARNING (a problem); 2 CRITICAL (a\n"
    "problem of --critical, a camera silent, a frame that did not come whole); 3 UNKNOWN\n"
    "(the port, bad arguments, a file that cannot be read or kept, Ctrl+C).\n";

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

namespace {

int unknown(const QString& why) {
    say(QStringLiteral("NOCTA UNKNOWN - ") + why);
    return kPluginUnknown;
}

}  // namespace

std::optional<SettingsProfile> loadProfile(const QString& file, QString& why) {
    QByteArray bytes;
    switch (readProfileFile(file, bytes, why)) {
        case FileRead::Missing:
            why = QStringLiteral("no such file");
            return std::nullopt;
        case FileRead::Failed:
            return std::nullopt;
        case FileRead::Read:
            break;
    }
    auto parsed = parseProfile(bytes);
    if (const auto* problem = std::get_if<ProfileProblem>(&parsed)) {
        why = describeProblem(*problem);
        return std::nullopt;
    }
    return std::get<SettingsProfile>(parsed);
}

namespace {

struct CheckArgs {
    QString profile;
    int warningMs = 500;
    int criticalMs = 1000;
};

std::optional<CheckArgs> readArgs(const QStringList& args, QString& error) {
    CheckArgs out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--profile") && hasValue) {
            out.profile = args[++i];
        } else if (arg == QLatin1String("--warning-ms") || arg == QLatin1String("--critical-ms")) {
            const auto v = hasValue ? readNumber(args[++i], 1, 600'000) : std::nullopt;
            if (!v) {
                error = arg + QStringLiteral(" needs a number of milliseconds, 1 to 600000");
                return std::nullopt;
            }
            (arg == QLatin1String("--warning-ms") ? out.warningMs : out.criticalMs) = *v;
        } else {
            error = QStringLiteral("unknown argument ") + arg;
            return std::nullopt;
        }
    }
    if (out.warningMs > out.criticalMs) {
        error = QStringLiteral("--warning-ms must not be above --critical-ms");
        return std::nullopt;
    }
    return out;
}

}  // namespace

int checkRefused(const QString& why) {
    return unknown(why);
}

int runCheck(const LineOptions& options, const QStringList& args) {
    if (args.contains(QLatin1String("--picture"))) {
        return runPictureCheck(options, args);
    }
    QString error;
    const auto check = readArgs(args, error);
    if (!check) {
        return unknown(error);
    }
    std::optional<SettingsProfile> profile;
    if (!check->profile.isEmpty()) {
        QString why;
        profile = loadProfile(check->profile, why);
        if (!profile) {
            return unknown(
                QStringLiteral("cannot use the profile %1: %2").arg(check->profile, why));
        }
    }
    const auto cameras = camerasOf(options);
    CliLine line(options);
    if (line.open() != kOk) {
        return unknown(QStringLiteral("cannot open the port %1").arg(line.portText()));
    }
    int state = kPluginOk;
    int answering = 0;
    QStringList problems;
    QStringList perf;
    int offProfile = 0;
    for (const auto& address : cameras) {
        const QString name = QStringLiteral("cam%1").arg(address.value_or(0));
        QElapsedTimer clock;
        clock.start();
        const ReadbackResult reply =
            line.session().readSettings({address.has_value(), address.value_or(0)});
        const qint64 ms = clock.elapsed();
        if (reply.portClosed || !line.session().linkOpen()) {
            return unknown(QStringLiteral("the port %1 went away").arg(line.portText()));
        }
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
        if (ms > check->criticalMs) {
            state = kPluginCritical;
            problems << QStringLiteral("%1 took %2 ms").arg(name).arg(ms);
        } else if (ms > check->warningMs) {
            state = std::max<int>(state, kPluginWarning);
            problems << QStringLiteral("%1 took %2 ms").arg(name).arg(ms);
        }
        if (profile) {
            const auto differences = readbackDifferences(*profile, *reply.settings);
            if (!differences.empty()) {
                ++offProfile;
                state = std::max<int>(state, kPluginWarning);
                problems << QStringLiteral("%1 off profile (%2 reads %3, not %4)")
                                .arg(name, differences[0].name, differences[0].found,
                                     differences[0].wanted);
            }
        }
    }
    QString summary = QStringLiteral("%1 of %2 cameras answer").arg(answering).arg(cameras.size());
    if (answering == static_cast<int>(cameras.size())) {
        summary = QStringLiteral("%1 camera%2 answer%3")
                      .arg(answering)
                      .arg(answering == 1 ? "" : "s")
                      .arg(answering == 1 ? "s" : "");
    }
    if (profile && offProfile == 0 && answering > 0) {
        summary += QStringLiteral(", all on profile");
    }
    if (!problems.isEmpty()) {
        summary += QStringLiteral("; ") + problems.join(QStringLiteral(", "));
    }
    say(QStringLiteral("NOCTA %1 - %2%3")
            .arg(QLatin1String(pluginStateWord(state)), summary,
                 perf.isEmpty() ? QString() : QStringLiteral(" | ") + perf.join(QLatin1Char(' '))));
    return state;
}

}  // namespace nocta::cli
