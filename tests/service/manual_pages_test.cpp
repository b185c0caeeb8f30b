// The service's manual pages against the service itself: every configuration key in
// noctad.ini(5) and the shipped file, every route, JSON field and metric family in noctad(8), and
// nothing documented there that the service no longer has.
#include "noctad_fixture.h"
#include "service/service_config.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <set>

namespace nocta::test {
namespace {

// Compares the manual pages in the source tree with the service, in both directions, so that
// neither can gain or lose a name alone. The pages are read as roff text: boldWords() gathers the
// words set in bold and documentedRoutes() the method and path pairs. Configuration keys come from
// the service's own key lists. JSON fields, routes and metric families come from a running
// service, which is first led through requests, a reload and an error so that its replies hold as
// much as possible. The sets are then checked name by name.
QString source(const QString& path) {
    QFile f(QDir(QStringLiteral(NOCTA_SOURCE_DIR)).filePath(path));
    // A file that doesn't open is reported here, and the empty text returned then fails the checks
    // that look for names in it.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(f.readAll());
}

// A roff line's arguments, a quoted one whole.
QStringList roffArguments(const QString& text) {
    QStringList out;
    static const QRegularExpression argument(QStringLiteral(R"re("([^"]*)"|(\S+))re"));
    for (auto it = argument.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // An unquoted argument leaves the first group empty and is taken from the second. An empty
        // pair of quotes still adds an empty string, which keeps the later arguments in their
        // places for the alternating fonts.
        out << (m.capturedLength(1) > 0 ? m.captured(1) : m.captured(2));
    }
    return out;
}

// The words a manual page sets in bold, which is where it names a key, a field or a metric:
// `.B` lines, the bold arguments of `.BR`, `.BI`, `.RB` and `.IB`, and `\fB...` within a line.
std::set<QString> boldWords(const QString& page) {
    QStringList bold;
    // The shortest run up to the next change to italic, roman or the previous font, or to the end
    // of the line: `\fBup\fR` gives `up`.
    static const QRegularExpression inlineBold(QStringLiteral(R"(\\fB(.*?)(?=\\f[IRP]|$))"));
    for (const QString& line : page.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String(".B "))) {
            bold << line.mid(3);
        } else if (line.size() > 4 && line[0] == QLatin1Char('.') && line[3] == QLatin1Char(' ') &&
                   QStringList{"BR", "BI", "RB", "IB"}.contains(line.mid(1, 2))) {
            const QStringList args = roffArguments(line.mid(4));
            // These macros switch font with each argument, and the first letter names the font of
            // the first one. `.BR` and `.BI` have arguments 0, 2, 4 in bold, `.RB` and `.IB` have
            // 1, 3, 5.
            const int first = line[1] == QLatin1Char('B') ? 0 : 1;
            for (int i = first; i < args.size(); i += 2) {
                bold << args[i];
            }
        }
        // Runs on macro lines as well, since their arguments may hold font escapes of their own.
        for (auto it = inlineBold.globalMatch(line); it.hasNext();) {
            bold << it.next().captured(1);
        }
    }
    std::set<QString> out;
    // Escapes become spaces before the split; otherwise their letters would stick to the word, as
    // in `fRup` or `dqup`.
    static const QRegularExpression escape(QStringLiteral(R"(\\f[BIRP]|\\\(dq)"));
    // The underscore belongs to a word, so `nocta_camera_up` stays whole, while `PollSeconds=`
    // gives `PollSeconds`.
    static const QRegularExpression separator(QStringLiteral("[^A-Za-z0-9_]+"));
    for (QString text : bold) {
        text.replace(escape, QStringLiteral(" "));
        for (const QString& word : text.split(separator, Qt::SkipEmptyParts)) {
            out.insert(word);
        }
    }
    return out;
}

// "METHOD /path/{}/..." for every route a page names, its upper-case placeholders as "{}".
std::set<QString> documentedRoutes(QString page) {
    // Here the font escapes go without a space in their place, because a path may change font
    // midway: `/lines/\fILINE\fR/cameras` has to become `/lines/LINE/cameras`.
    page.remove(QRegularExpression(QStringLiteral(R"(\\f[BIRP])")));
    // roff writes a plain minus as `\-`, and the backslash would end the path match below.
    page.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    std::set<QString> out;
    static const QRegularExpression route(
        QStringLiteral(R"(\b(GET|POST|DELETE|PUT|PATCH) (/[A-Za-z0-9_./{}-]*))"));
    // Matches a whole segment in capitals. The slash after it is only looked at, so two
    // placeholders in a row are both replaced: `/LINE/ADDRESS` becomes `/{}/{}`.
    static const QRegularExpression placeholder(QStringLiteral("/[A-Z]+(?=/|$)"));
    for (auto it = route.globalMatch(page); it.hasNext();) {
        const auto m = it.next();
        QString path = m.captured(2);
        // The path pattern allows dots, so the full stop of a sentence that ends in a route is
        // taken along and must be cut off.
        while (path.size() > 1 && path.endsWith(QLatin1Char('.'))) {
            path.chop(1);
        }
        out.insert(m.captured(1) + QLatin1Char(' ') +
                   path.replace(placeholder, QStringLiteral("/{}")));
    }
    return out;
}

// Every key of every object in `value`, however deep.
void collectKeys(const QJsonValue& value, std::set<QString>& keys) {
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            keys.insert(it.key());
            // Goes down into the value as well; plain values add nothing, and the set folds
            // repeated names into one.
            collectKeys(it.value(), keys);
        }
    } else if (value.isArray()) {
        for (const QJsonValue& v : value.toArray()) {
            collectKeys(v, keys);
        }
    }
}

TEST(ManualPages, EveryConfigurationKeyIsInNoctadIniAndTheShippedFile) {
    const QString page = source(QStringLiteral("packaging/man/noctad.ini.5.in"));
    const QString shipped = source(QStringLiteral("packaging/noctad/noctad.ini"));
    const std::set<QString> bold = boldWords(page);
    QStringList keys = serviceKeys() + lineKeys();
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE(bold.contains(key)) << "noctad.ini(5) does not name it";
        // The key must start a line of the shipped file, either set or commented out with one
        // semicolon.
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("(?m)^;?%1=").arg(key)).match(shipped).hasMatch())
            << "packaging/noctad/noctad.ini does not show it";
    }
    // And the page names no key the service does not read.
    static const QRegularExpression documented(QStringLiteral(R"((?m)^\.BI ([A-Za-z]+)=)"));
    // The way back looks at `.BI Key=` entries, so a key written in another form on the page isn't
    // checked against the service.
    for (auto it = documented.globalMatch(page); it.hasNext();) {
        const QString key = it.next().captured(1);
        EXPECT_TRUE(keys.contains(key)) << "noctad.ini(5) documents " << key.toStdString()
                                        << ", which the service does not read";
    }
}

// Adds nothing to the fixture; it gives this test a suite name of its own.
class NoctadManual : public Noctad {};

// The service with something of everything: a camera off its line's profile, a share port, a
// token, a journal, a picture check and a baseline, and a reload.
TEST_F(NoctadManual, EveryRouteFieldAndMetricIsInNoctad8) {
    auto& camera = startCameras(3, {}, false);
    camsim::CameraState s = camera.state();
    s.addressedMode = true;
    camera.setState(s);
    const QByteArray token = "manual-test-token-0123456789abcdef";
    file(QStringLiteral("token"), "ops " + token + "\n");
    const QString profile =
        file(QStringLiteral("p.json"),
             R"({"format":"nocta-profile","version":1,"settings":{"exposure":4}})");
    ASSERT_TRUE(
        startService("TokenFile=token\nState=" + dir_.path().toUtf8() + "\n",
                     "[Line gate]\nDevice=" + device_.toUtf8() +
                         "\nAddressed=1\nCameras=3\nPollSeconds=1\nProfile=" + profile.toUtf8() +
                         "\nShare=127.0.0.1:" + QByteArray::number(freePort()) +
                         "\nPictureSeconds=86400\nPictureRows=4\n"));
    ASSERT_TRUE(waitUntil([&] { return cameraEntry(3).value("up").toBool(); }, 20'000));

    std::set<QString> fields;
    const QString camera3 = QStringLiteral("/api/v1/lines/gate/cameras/3");
    // Sends one request with the token, requires JSON back and adds the reply's keys to `fields`,
    // whatever the status. Callers that need success check the status themselves.
    const auto answer = [&](const QByteArray& method, const QString& path,
                            const QByteArray& body = {}) {
        const HttpReply r = http(method, url(path), body, token);
        EXPECT_FALSE(QJsonDocument::fromJson(r.body).isNull())
            << method.toStdString() << " " << path.toStdString() << ": " << r;
        collectKeys(QJsonDocument::fromJson(r.body).object(), fields);
        return r;
    };
    answer("POST", camera3 + "/readback");
    // Exposure 5 against the profile's 4 keeps the camera off its profile, so the replies read
    // later can show a difference.
    EXPECT_EQ(answer("POST", camera3 + "/settings", R"({"exposure": 5, "blackLevel": 40})").status,
              200);
    EXPECT_EQ(answer("POST", camera3 + "/commands", R"({"command": "freeze"})").status, 200);
    // The check runs before and after the baseline is set, so fields that appear in just one of
    // the two cases are gathered too.
    EXPECT_EQ(answer("POST", camera3 + "/picture/check").status, 200);
    answer("POST", camera3 + "/picture/baseline");
    EXPECT_EQ(answer("POST", camera3 + "/picture/check").status, 200);
    ::kill(static_cast<pid_t>(process_->processId()), SIGHUP);
    // The signal returns before the service has reloaded. Waiting for this log line makes the
    // replies below come from after the reload.
    ASSERT_TRUE(waitUntil([&] { return log().contains("lines kept: gate"); }, 10'000))
        << log().toStdString();
    // The events route goes back over what the requests above caused, and the unknown line
    // `nowhere` brings in the fields of an error reply.
    for (const char* path : {"/api/v1", "/api/v1/lines", "/api/v1/lines/gate", "/api/v1/cameras",
                             "/api/v1/lines/gate/cameras/3", "/api/v1/lines/gate/cameras/3/picture",
                             "/api/v1/lines/gate/cameras/3/profile", "/api/v1/lines/gate/profile",
                             "/api/v1/events?since=0&limit=1000", "/api/v1/lines/nowhere"}) {
        answer("GET", QLatin1String(path));
    }
    // Numbers are the profile route's addresses, not fields.
    std::erase_if(fields, [](const QString& f) { return f.front().isDigit(); });

    const QString page = source(QStringLiteral("packaging/man/noctad.8.in"));
    const std::set<QString> bold = boldWords(page);
    for (const QString& field : fields) {
        EXPECT_TRUE(bold.contains(field))
            << "noctad(8) does not name the field " << field.toStdString();
    }

    // These two are put in by hand; the others come from the list the service gives at /api/v1.
    std::set<QString> routes{QStringLiteral("GET /"), QStringLiteral("GET /metrics")};
    for (const QJsonValue& r : http("GET", url("/api/v1")).json().value("routes").toArray()) {
        // The service's placeholder is brought to the `{}` that documentedRoutes() writes, so both
        // sets compare as plain text.
        routes.insert(r.toString().replace(QStringLiteral("{…}"), QStringLiteral("{}")));
    }
    // With a short or empty list the loop over the routes would pass with little checked. The
    // count of families below guards in the same way.
    EXPECT_GT(routes.size(), 15U);
    const std::set<QString> documented = documentedRoutes(page);
    for (const QString& route : routes) {
        EXPECT_TRUE(documented.contains(route))
            << "noctad(8) does not name the route " << route.toStdString();
    }
    for (const QString& route : documented) {
        EXPECT_TRUE(routes.contains(route))
            << "noctad(8) names " << route.toStdString() << ", which the service does not have";
    }

    std::set<QString> families;
    // The exposition has one TYPE line for each family, so labels and the suffixes of single
    // series play no part here.
    static const QRegularExpression type(QStringLiteral(R"((?m)^# TYPE (\S+) )"));
    const QString metrics = QString::fromUtf8(http("GET", url("/metrics")).body);
    for (auto it = type.globalMatch(metrics); it.hasNext();) {
        families.insert(it.next().captured(1));
    }
    EXPECT_GT(families.size(), 40U);
    for (const QString& family : families) {
        EXPECT_TRUE(bold.contains(family))
            << "noctad(8) does not name the metric " << family.toStdString();
    }
    for (const QString& word : bold) {
        // The page sets fields and other words in bold too, so the prefix picks out the words that
        // claim to be metrics.
        if (word.startsWith(QLatin1String("nocta_"))) {
            EXPECT_TRUE(families.contains(word))
                << "noctad(8) names the metric " << word.toStdString()
                << ", which the service does not have";
        }
    }
}

}  // namespace
}  // namespace nocta::test
