// nocta-cli check --service: the line service's own view of its cameras, read over its API and
// answered as a monitoring plugin. It takes no line time: the service polls anyway.
#include "cli_line.h"
#include "commands.h"
#include "files/bounded_read.h"
#include "picture/picture_problems.h"
#include "picture_options.h"

#include <QDateTime>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace nocta::cli {

namespace {

// Within a monitoring system's usual 10 s for a plugin, so that a slow service is said as such.
constexpr int kAnswerMs = 8000;
// A token file is a line or a few; anything much larger is not one.
constexpr qint64 kMaxTokenFileBytes = 64 * 1024;
// Without --stale a camera is stale after this many of its line's poll periods.
constexpr int kStalePolls = 3;

// What the command line asks for, checked by readArgs before any request is made. ServiceClient
// keeps a reference to it, so it has to outlive the fetch.
struct ServiceArgs {
    QUrl base;
    QString line;                         // empty: every line
    std::vector<std::uint8_t> addresses;  // empty: every camera
    QByteArray token;
    // Empty: the limit is worked out for each camera from its line's poll period.
    std::optional<double> staleSeconds;
    // Picture problems that make the check CRITICAL; one that is not in the set gives WARNING.
    std::set<Problem> critical;
    QList<QSslCertificate> authorities;
};

bool loopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The token from a file holding TOKEN, or NAME TOKEN, on its first line that is no comment.
std::optional<QByteArray> readToken(const QString& path, QString& why) {
    QByteArray bytes;
    switch (readBoundedFile(path, kMaxTokenFileBytes, bytes, why)) {
        case FileRead::Missing:
            why = QStringLiteral("no such file");
            return std::nullopt;
        case FileRead::Failed:
            return std::nullopt;
        case FileRead::Read:
            break;
    }
    for (const QByteArray& raw : bytes.split('\n')) {
        // Folds runs of white space to one blank and drops a trailing carriage return, so that the
        // split below yields no empty words: "ops   abc\r" becomes "ops abc", two words.
        const QByteArray line = raw.simplified();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const QList<QByteArray> words = line.split(' ');
        if (words.size() > 2) {
            why = QStringLiteral("its first line is not TOKEN or NAME TOKEN");
            return std::nullopt;
        }
        // The last word is the token in both forms, with or without a NAME before it. Tokens on
        // later lines are not looked at.
        return words.back();
    }
    why = QStringLiteral("it holds no token");
    return std::nullopt;
}

// Turns the command line into ServiceArgs, or sets error and returns nothing at the first fault.
// The address is checked before the files are read, because the rule for the token depends on its
// scheme and host.
std::optional<ServiceArgs> readArgs(const LineOptions& line, const CommandArgs& args,
                                    QString& error) {
    for (const char* portOption : {"device", "port", "speed", "rs485"}) {
        if (args.has(portOption)) {
            error = QStringLiteral(
                        "--%1 is for a check on a port; --service asks the service, "
                        "which knows its lines")
                        .arg(QLatin1String(portOption));
            return std::nullopt;
        }
    }
    if (!args.words().isEmpty()) {
        error = QStringLiteral("unknown argument ") + args.words().front();
        return std::nullopt;
    }
    ServiceArgs out;
    out.base = QUrl(args.value("service"), QUrl::StrictMode);
    const QString scheme = out.base.scheme().toLower();
    if (!out.base.isValid() || out.base.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        out.base.hasQuery() || out.base.hasFragment()) {
        error = QStringLiteral(
                    "--service needs the service's address, http://HOST:PORT or "
                    "https://HOST:PORT, not \"%1\"")
                    .arg(args.value("service"));
        return std::nullopt;
    }
    if (!args.takeNonEmpty("line", out.line, "a line's name", error)) {
        return std::nullopt;
    }
    out.addresses = line.addresses;
    // A single address takes the place of the list, so the code after this has only the list to
    // look at.
    if (line.address) {
        out.addresses = {*line.address};
    }
    if (args.has("stale")) {
        bool ok = false;
        const double s = args.value("stale").toDouble(&ok);
        if (!ok || !(s >= 1 && s <= 86400 * 7)) {  // also refuses nan
            error = QStringLiteral("--stale needs a number of seconds, 1 to 604800");
            return std::nullopt;
        }
        out.staleSeconds = s;
    }
    if (args.has("critical")) {
        const auto critical = readCriticalProblems(args.value("critical"), error);
        if (!critical) {
            return std::nullopt;
        }
        out.critical = *critical;
    }
    if (args.has("token-file")) {
        const QString file = args.value("token-file");
        // A token read by anyone on the way is a token given away.
        if (scheme == QLatin1String("http") && !loopbackHost(out.base.host())) {
            error = QStringLiteral(
                        "the token is not sent in the clear to %1: give the service's "
                        "https:// address")
                        .arg(out.base.host());
            return std::nullopt;
        }
        QString why;
        const auto token = readToken(file, why);
        if (!token) {
            error = QStringLiteral("cannot use the token file %1: %2").arg(file, why);
            return std::nullopt;
        }
        out.token = *token;
    }
    if (args.has("ca-file")) {
        const QString file = args.value("ca-file");
        QByteArray pem;
        QString why;
        // A bundle of certificates may be far larger than a token file: the limit here is 16 times
        // 64 KiB, which is 1 MiB.
        const FileRead read = readBoundedFile(file, kMaxTokenFileBytes * 16, pem, why);
        if (read == FileRead::Missing) {
            why = QStringLiteral("no such file");
        }
        // The reason is set before the list is looked at, so that a file that was read but holds
        // no certificate is refused by the same test as one that could not be read.
        if (read == FileRead::Read) {
            out.authorities = QSslCertificate::fromData(pem, QSsl::Pem);
            why = QStringLiteral("it holds no PEM certificate");
        }
        if (out.authorities.isEmpty()) {
            error = QStringLiteral("cannot use the certificate file %1: %2").arg(file, why);
            return std::nullopt;
        }
    }
    return out;
}

// The answers of one GET, or why there is none.
struct Answer {
    // After a fetch one of the two is filled: a non-empty object, or the problem.
    QJsonObject json;
    QString problem;
};

// Asks both API routes in parallel and holds the caller in a local event loop until both replies
// are in or the time is up. It keeps only a reference to the arguments.
class ServiceClient {
public:
    explicit ServiceClient(const ServiceArgs& args) : args_(args) {}

    // GET both routes at once; each answer, or its problem, in `cameras` and `lines`.
    void fetch(Answer& cameras, Answer& lines) {
        QEventLoop loop;
        int waiting = 2;
        const auto get = [&](const char* route, Answer& into) {
            QUrl url = args_.base;
            QString path = url.path();
            while (path.endsWith(QLatin1Char('/'))) {
                path.chop(1);
            }
            url.setPath(path + QLatin1String(route));
            QNetworkRequest request(url);
            // Qt aborts the request when this time runs out, and the reply then finishes with
            // OperationCanceledError, which read turns into the "no answer" message.
            request.setTransferTimeout(kAnswerMs);
            request.setRawHeader("Accept", "application/json");
            if (!args_.token.isEmpty()) {
                request.setRawHeader("Authorization", "Bearer " + args_.token);
            }
            if (!args_.authorities.isEmpty()) {
                QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
                // The given authorities are added to the system's, not put in their place, so a
                // service with a publicly signed certificate still verifies when --ca-file is
                // given.
                ssl.setCaCertificates(ssl.caCertificates() + args_.authorities);
                request.setSslConfiguration(ssl);
            }
            QNetworkReply* reply = manager_.get(request);
            // The loop is the context object of the connection: once fetch returns and the loop is
            // gone, a late reply can no longer run this and write to locals that have ended. The
            // reply and its address are captured by value because get has returned by then.
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, url] {
                into = read(*reply, url);
                reply->deleteLater();
                if (--waiting == 0) {
                    loop.quit();
                }
            });
        };
        get("/api/v1/cameras", cameras);
        get("/api/v1/lines", lines);
        // The transfer time-outs end both; this only bounds the loop should they not.
        QTimer::singleShot(kAnswerMs + 2000, &loop, &QEventLoop::quit);
        loop.exec();
        // When the timer ended the loop, an answer still out has neither field set. It must get a
        // problem here, or the caller would take it for a service without cameras or lines.
        for (Answer* a : {&cameras, &lines}) {
            if (a->json.isEmpty() && a->problem.isEmpty()) {
                a->problem = QStringLiteral("no answer from the service at %1 within %2 s")
                                 .arg(args_.base.toString())
                                 .arg(kAnswerMs / 1000);
            }
        }
    }

private:
    // Sorts a finished reply into data or a message. Status 0 means that no HTTP answer came at
    // all, so the network's error is told. Any other status but 200 is told with the service's own
    // "error" text, if the body has one. Only a 200 with a non-empty object counts as an answer.
    static Answer read(QNetworkReply& reply, const QUrl& url) {
        Answer out;
        const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply.readAll();
        // A body that is not JSON gives an empty object here and no error, so the branches below
        // need no parse check of their own.
        const QJsonObject json = QJsonDocument::fromJson(body).object();
        // The messages built here name the address without a user name or password in it.
        const QString where = url.toString(QUrl::RemoveUserInfo);
        if (status == 0) {
            out.problem = reply.error() == QNetworkReply::OperationCanceledError
                              ? QStringLiteral("no answer from the service at %1 within %2 s")
                                    .arg(where)
                                    .arg(kAnswerMs / 1000)
                              : QStringLiteral("cannot reach the service at %1: %2")
                                    .arg(where, reply.errorString());
        } else if (status != 200) {
            const QString said = json.value(QStringLiteral("error")).toString();
            out.problem = QStringLiteral("the service at %1 answers %2%3")
                              .arg(where)
                              .arg(status)
                              .arg(said.isEmpty() ? QString() : QStringLiteral(": ") + said);
        } else if (json.isEmpty()) {
            out.problem =
                QStringLiteral("the service at %1 answers no JSON object: not noctad?").arg(where);
        } else {
            out.json = json;
        }
        return out;
    }

    const ServiceArgs& args_;
    QNetworkAccessManager manager_;
};

// A JSON value as a message names it: a string as it is, anything else as JSON writes it.
QString valueText(const QJsonValue& v) {
    if (v.isString()) {
        return v.toString();
    }
    if (v.isObject() || v.isArray()) {
        return QString::fromUtf8(v.isObject()
                                     ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                                     : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    }
    // A JSON document holds only an array or an object at its top, so a plain value is wrapped in
    // an array and the brackets are cut off again: 5 is written as [5] and comes back as 5.
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

// What the service says of one line. The defaults stand in for a missing field and for a camera
// whose line is not in the lines answer: a 10 s period then makes it stale after 30 s.
struct LineInfo {
    double pollSeconds = 10;
    bool up = true;
    QString busy;
};

// A name fit for a performance data label: letters, digits, '-' and '_'.
QString label(QString name) {
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]"));
    return name.replace(other, QStringLiteral("_"));
}

// The usual plugin exit codes do not rise with severity: UNKNOWN is 3 and CRITICAL 2, so comparing
// the numbers would let an unknown camera hide a silent one.
int rank(int state) {
    // The Monitoring Plugins' order of the worst: CRITICAL, WARNING, UNKNOWN, OK.
    switch (state) {
        case kPluginCritical:
            return 3;
        case kPluginWarning:
            return 2;
        case kPluginUnknown:
            return 1;
        default:
            return 0;
    }
}

// The check folds each finding into its state through this, so a state can only get worse: a
// WARNING found after a CRITICAL leaves the CRITICAL.
int worse(int a, int b) {
    return rank(a) >= rank(b) ? a : b;
}

}  // namespace

// Fetches both answers, indexes the lines by name, then judges the chosen cameras one by one into
// a state, a text and performance data. The returned state is the plugin's exit status. Refused
// arguments and a failed fetch end as UNKNOWN, since they say nothing about the cameras
// themselves.
int runServiceCheck(const LineOptions& line, const CommandArgs& args) {
    QString error;
    const auto plan = readArgs(line, args, error);
    if (!plan) {
        return pluginUnknown(error);
    }
    Answer cameras;
    Answer lines;
    ServiceClient(*plan).fetch(cameras, lines);
    // Both answers are needed. When both failed, only the cameras' problem is told.
    if (!cameras.problem.isEmpty() || !lines.problem.isEmpty()) {
        return pluginUnknown(cameras.problem.isEmpty() ? lines.problem : cameras.problem);
    }
    std::map<QString, LineInfo> lineInfo;
    for (const QJsonValue& v : lines.json.value(QStringLiteral("lines")).toArray()) {
        const QJsonObject l = v.toObject();
        LineInfo info;
        // The fallbacks keep a missing field harmless: the period stays at 10 s and the line
        // counts as up, so no false "line down" note appears.
        info.pollSeconds = l.value(QStringLiteral("pollSeconds")).toDouble(info.pollSeconds);
        info.up = l.value(QStringLiteral("up")).toBool(true);
        info.busy = l.value(QStringLiteral("busy")).toString();
        lineInfo[l.value(QStringLiteral("line")).toString()] = info;
    }
    // A mistyped line name would match no camera and read as a line without cameras, so it is told
    // apart here, with the names the service does have.
    if (!plan->line.isEmpty() && lineInfo.count(plan->line) == 0) {
        QStringList names;
        for (const auto& [name, info] : lineInfo) {
            names << name;
        }
        return pluginUnknown(QStringLiteral("the service has no line %1 (its lines: %2)")
                                 .arg(plan->line, names.isEmpty()
                                                      ? QStringLiteral("none")
                                                      : names.join(QStringLiteral(", "))));
    }

    const bool oneLine = !plan->line.isEmpty();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int state = kPluginOk;
    int checked = 0;
    int judged = 0;  // polled recently enough to be judged
    int answering = 0;
    int withProfile = 0;
    int offProfile = 0;
    QStringList problems;
    QStringList perf;
    std::set<QString> linesSeen;
    // Holds the address of each camera that passed the filter, stale or unpolled ones too, and is
    // compared with the requested addresses after the loop. Without --line, a camera with the
    // address on one line is enough.
    std::set<int> addressesSeen;
    for (const QJsonValue& v : cameras.json.value(QStringLiteral("cameras")).toArray()) {
        const QJsonObject c = v.toObject();
        const QString lineName = c.value(QStringLiteral("line")).toString();
        // A camera without an address gets -1, which equals no requested address, as those are
        // unsigned bytes.
        const int address = c.value(QStringLiteral("address")).toInt(-1);
        if ((oneLine && lineName != plan->line) ||
            (!plan->addresses.empty() && std::find(plan->addresses.begin(), plan->addresses.end(),
                                                   address) == plan->addresses.end())) {
            continue;
        }
        ++checked;
        linesSeen.insert(lineName);
        addressesSeen.insert(address);
        const QString cam = oneLine ? QStringLiteral("cam%1").arg(address)
                                    : QStringLiteral("%1/cam%2").arg(lineName).arg(address);
        // The label always goes through the filter, since a line's name may hold characters that
        // the performance data format uses: line "front door", camera 5, gives front_door_cam5.
        const QString tag =
            label(oneLine ? cam : QStringLiteral("%1_cam%2").arg(lineName).arg(address));
        const LineInfo info = lineInfo.count(lineName) != 0 ? lineInfo[lineName] : LineInfo{};
        // With a period of 10 s the limit is 3 * 10 = 30 s: a camera polled 25 s ago is judged,
        // one polled 45 s ago is stale. A --stale value replaces this for all lines.
        const double stale = plan->staleSeconds.value_or(kStalePolls * info.pollSeconds);
        const bool up = c.value(QStringLiteral("up")).toBool();
        // The fields are value, warning, critical, minimum and maximum. The critical range "1:"
        // means that a value below 1 is critical. The value is added before the camera is judged,
        // so an unpolled or stale camera still has its graph.
        perf << QStringLiteral("'%1_up'=%2;;1:;0;1").arg(tag).arg(up ? 1 : 0);

        const QDateTime polled = QDateTime::fromString(
            c.value(QStringLiteral("lastPoll")).toString(), Qt::ISODateWithMs);
        // Must come before the test of up: a camera that has not been polled is UNKNOWN, and must
        // not be called silent.
        if (!polled.isValid()) {
            state = worse(state, kPluginUnknown);
            problems << QStringLiteral("%1 not polled yet").arg(cam);
            continue;
        }
        // A service clock that runs ahead of this machine's would give a negative age, which is
        // taken as 0.
        const double age = std::max<qint64>(polled.msecsTo(now), 0) / 1000.0;
        perf << QStringLiteral("'%1_age'=%2s;;;0").arg(tag).arg(age, 0, 'f', 1);
        // What a stale camera last said is too old to count, so it leaves the loop before judged
        // is raised and is neither answering nor silent in the summary.
        if (age > stale) {
            state = worse(state, kPluginUnknown);
            problems << QStringLiteral("%1 last polled %2 s ago (stale after %3 s)")
                            .arg(cam)
                            .arg(age, 0, 'f', 1)
                            .arg(stale, 0, 'g', 6);
            continue;
        }
        ++judged;
        // A silent camera's profile and picture are not looked at, so it adds one problem and not
        // several.
        if (!up) {
            state = worse(state, kPluginCritical);
            problems << QStringLiteral("%1 silent").arg(cam);
            continue;
        }
        ++answering;
        // The presence of the key is what counts a camera as having a profile; an empty list then
        // means that it matches. Without the key the camera is in neither count.
        if (c.contains(QStringLiteral("profileDifferences"))) {
            ++withProfile;
            const QJsonArray differences = c.value(QStringLiteral("profileDifferences")).toArray();
            if (!differences.isEmpty()) {
                ++offProfile;
                state = worse(state, kPluginWarning);
                // Only the first difference is named, however many there are.
                const QJsonObject d = differences.first().toObject();
                problems << QStringLiteral("%1 off profile (%2 reads %3, not %4)")
                                .arg(cam, d.value(QStringLiteral("setting")).toString(),
                                     valueText(d.value(QStringLiteral("found"))),
                                     valueText(d.value(QStringLiteral("wanted"))));
            }
        }
        QStringList pictureProblems;
        int pictureState = kPluginOk;
        const QJsonObject picture = c.value(QStringLiteral("picture")).toObject();
        for (const QJsonValue& p : picture.value(QStringLiteral("problems")).toArray()) {
            const QString word = p.toString();
            pictureProblems << word;
            const auto problem = problemNamed(word);
            // A word that problemNamed does not know still gives WARNING, so a problem this
            // program has no name for is not lost. CRITICAL needs a known word that --critical
            // lists.
            pictureState = worse(pictureState, problem && plan->critical.count(*problem) != 0
                                                   ? kPluginCritical
                                                   : kPluginWarning);
        }
        if (!pictureProblems.isEmpty()) {
            state = worse(state, pictureState);
            problems << QStringLiteral("%1 picture: %2")
                            .arg(cam, pictureProblems.join(QStringLiteral(", ")));
        }
    }
    // A requested address that the service does not poll would otherwise leave no trace, and the
    // check could end OK for a camera nobody looks at.
    for (const std::uint8_t a : plan->addresses) {
        if (addressesSeen.count(a) == 0) {
            state = worse(state, kPluginUnknown);
            problems << (oneLine ? QStringLiteral("the service polls no camera %1 on line %2")
                                       .arg(a)
                                       .arg(plan->line)
                                 : QStringLiteral("the service polls no camera %1").arg(a));
        }
    }
    // With requested addresses the loop above has already named each missing one. Without them an
    // empty result has to be caught here, since the state would still be OK.
    if (checked == 0 && plan->addresses.empty()) {
        return pluginUnknown(
            oneLine ? QStringLiteral("the service polls no camera on line %1").arg(plan->line)
                    : QStringLiteral("the service polls no camera"));
    }
    // Why a line's cameras may be stale, or its polls late: said, not judged.
    QStringList notes;
    for (const QString& name : linesSeen) {
        // A line missing from the lines answer gets a default entry here, up and not busy, and so
        // adds no note.
        const LineInfo& info = lineInfo[name];
        if (!info.up) {
            notes << QStringLiteral("line %1 down").arg(name);
        } else if (info.busy == QLatin1String("frame")) {
            notes << QStringLiteral("line %1 held by a frame").arg(name);
        } else if (info.busy == QLatin1String("client")) {
            notes << QStringLiteral("line %1 held by a share client").arg(name);
        } else if (!info.busy.isEmpty()) {
            notes << QStringLiteral("line %1 busy: %2").arg(name, info.busy);
        }
    }

    // Of the cameras judged: a stale one is neither up nor down.
    QString summary = QStringLiteral("%1 of %2 cameras answer").arg(answering).arg(judged);
    // Has to be tested first: with no camera judged, answering equals judged as well, and the text
    // would be "0 cameras answer".
    if (judged == 0) {
        summary = QStringLiteral("no camera polled lately");
    } else if (answering == judged) {
        // The two endings go opposite ways: "1 camera answers", "3 cameras answer".
        summary = QStringLiteral("%1 camera%2 answer%3")
                      .arg(answering)
                      .arg(answering == 1 ? "" : "s")
                      .arg(answering == 1 ? "s" : "");
    }
    // Speaks only of answering cameras that have a profile; a silent or stale one was not
    // compared.
    if (withProfile > 0 && offProfile == 0) {
        summary += QStringLiteral(", all on profile");
    }
    for (const QStringList* part : {&problems, &notes}) {
        if (!part->isEmpty()) {
            summary += QStringLiteral("; ") + part->join(QStringLiteral(", "));
        }
    }
    // One line in the plugin form, the performance data after the bar. The three parts go in with
    // a single arg() call, so a %1 inside a name from the service is not taken for a place marker.
    say(QStringLiteral("NOCTA %1 - %2%3")
            .arg(QLatin1String(pluginStateWord(state)), summary,
                 perf.isEmpty() ? QString() : QStringLiteral(" | ") + perf.join(QLatin1Char(' '))));
    return state;
}

}  // namespace nocta::cli
