// The service's HTTP routes: what each answers, and the line work a request becomes.
#include "service/line_service.h"

#include "config/camera_names.h"
#include "config/profile_json.h"
#include "service/api_requests.h"
#include "service/events_stream.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace nocta {

namespace {

// How long a request may wait for the line before it is refused; a frame waits its own time
// on top.
constexpr std::chrono::seconds kRequestDeadline{10};

// Entries in one answer of /api/v1/events when the request gives no limit; kMaxEventsPage caps
// what it may ask for.
constexpr int kEventsPage = 100;
constexpr int kMaxEventsPage = 1000;
// Event streams open at once over the whole service, not for each client or line.
constexpr int kMaxFollowers = 64;

// What a profile made from a camera's last readback says of itself.
QString profileNote(const CameraStatus& c) {
    // The line's name and the time go in with one arg call, so a name that itself holds "%3" is
    // not filled in a second time. The time is that of the last reply, in UTC.
    return QStringLiteral(
               "Saved by noctad from the last settings readback of camera %1 on line %2, "
               "%3. The camera's reply holds no black level, video test or "
               "interlacing, so they are left out.")
        .arg(c.address)
        .arg(c.line, QDateTime::fromMSecsSinceEpoch(c.lastReplyMs, Qt::UTC).toString(Qt::ISODate));
}

// Sets no status, so the default of ApiAnswer stands; for answers that are not built by
// jsonAnswer.
ApiAnswer textAnswer(QByteArray body, QByteArray type) {
    ApiAnswer out;
    out.body = std::move(body);
    out.mimeType = std::move(type);
    return out;
}

// Fixed text: a route added in addRoutes appears under /api/v1 by itself, but here only by hand.
const char* const kLanding =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>noctad</title></head><body>\n"
    "<h1>noctad</h1>\n<p>The Nocta line service.</p>\n<ul>\n"
    "<li><a href=\"/metrics\">/metrics</a>: Prometheus metrics</li>\n"
    "<li><a href=\"/api/v1\">/api/v1</a>: the JSON API (lines, cameras, requests)</li>\n"
    "</ul>\n</body></html>\n";

}  // namespace

// Turns the two {} parts of a path, line name and address, into the worker and the number, or into
// the 404 to send. The shared pointer keeps the worker alive while the caller uses it. A missing
// part reads as empty and ends in a 404 like an unknown one.
std::variant<std::pair<std::shared_ptr<LineWorker>, int>, ApiAnswer> LineService::target(
    const QStringList& p) const {
    std::shared_ptr<LineWorker> w = worker(p.value(0));
    if (w == nullptr) {
        return errorAnswer(404, QStringLiteral("no line named %1").arg(p.value(0)));
    }
    bool ok = false;
    const int a = p.value(1).toInt(&ok);
    // toInt gives 0 for text such as "abc", so without the test of ok a bad address would be
    // looked up as camera 0.
    if (!ok || !board_.camera(p.value(0), a)) {
        return errorAnswer(404,
                           QStringLiteral("no camera %1 on line %2").arg(p.value(1), p.value(0)));
    }
    return std::pair{w, a};
}

// Hands a request's work to the line's own queue. What `run` returns reaches the client through
// `later`, by way of the done callback; what submit returns goes straight back to the route.
std::optional<ApiAnswer> LineService::queue(LineWorker& line, JobKind kind, int address,
                                            std::function<ApiAnswer(LineWorker&)> run,
                                            const std::shared_ptr<DeferredAnswer>& later) {
    const auto now = LineWorker::Clock::now();
    LineJob job;
    job.kind = kind;
    job.expected = line.expected(kind, address);
    // Only a frame adds its own length: one expected to take 60 s may wait 70 s, while every other
    // kind, a picture check included, gets 10 s.
    job.deadline = now + kRequestDeadline +
                   (kind == JobKind::Frame ? job.expected : LineWorker::Clock::duration{});
    job.run = std::move(run);
    // The job holds the answer weakly, so waiting in the queue does not keep it alive. Once it is
    // gone, done sends nothing and abandoned says true.
    std::weak_ptr<DeferredAnswer> weak = later;
    job.done = [weak](ApiAnswer answer) {
        if (auto d = weak.lock()) {
            d->send(std::move(answer));
        }
    };
    job.abandoned = [weak] {
        const auto d = weak.lock();
        return !d || d->clientGone();
    };
    return line.submit(std::move(job));
}

// Fills the route table. Routes made with `get` and `tokenGet` answer at once from the board, the
// metrics or the journal; those made with cameraJob go through target(), a check of the request
// and queue(), and their work is done later by the line's worker. The handlers keep `this`, so the
// service must outlive its routes.
void LineService::addRoutes() {
    const auto get = [this](QByteArray pattern, Action action) {
        // The flag is false here and true in tokenGet and cameraJob below: it is what sets the
        // open routes apart from those that need a token.
        routes_.add({"GET"}, std::move(pattern), Endpoint{false, std::move(action)});
    };
    get("/", [](auto&&...) { return textAnswer(kLanding, "text/html; charset=utf-8"); });
    get("/metrics", [this](auto&&...) {
        return textAnswer(QByteArray::fromStdString(metrics_.scrape()),
                          "text/plain; version=0.0.4; charset=utf-8");
    });
    get("/api/v1", [this](auto&&...) {
        // Built from the table at each request, so it also lists the routes that are added further
        // down.
        QJsonArray paths;
        for (const auto& r : routes_.routes()) {
            // Leaves out "/" and "/metrics"; "/api/v1" itself is listed.
            if (!r.pattern.startsWith("/api/")) {
                continue;
            }
            for (const QByteArray& method : r.methods) {
                if (method == "HEAD") {
                    continue;  // every GET's
                }
                // The bare braces of a pattern are made visible as a place to fill in:
                // "/api/v1/lines/{}" is listed as "GET /api/v1/lines/{…}".
                paths.append(QStringLiteral("%1 %2").arg(
                    QString::fromUtf8(method), QString::fromUtf8(r.pattern).replace(
                                                   QStringLiteral("{}"), QStringLiteral("{…}"))));
            }
        }
        return jsonAnswer(QJsonObject{{QStringLiteral("routes"), paths}});
    });
    get("/api/v1/lines", [this](auto&&...) {
        QJsonArray lines;
        for (const LineStatus& line : board_.lines()) {
            lines.append(lineJson(line));
        }
        return jsonAnswer(QJsonObject{{QStringLiteral("lines"), lines}});
    });
    get("/api/v1/lines/{}", [this](const HttpRequest&, const QStringList& p, auto&&) {
        const auto line = board_.line(p.value(0));
        return line ? jsonAnswer(lineJson(*line))
                    : errorAnswer(404, QStringLiteral("no line named %1").arg(p.value(0)));
    });
    get("/api/v1/cameras", [this](auto&&...) {
        QJsonArray cameras;
        for (const CameraStatus& camera : board_.cameras()) {
            cameras.append(cameraJson(camera));
        }
        return jsonAnswer(QJsonObject{{QStringLiteral("cameras"), cameras}});
    });
    get("/api/v1/lines/{}/cameras/{}",
        [this](const HttpRequest&, const QStringList& p, auto&&) -> std::optional<ApiAnswer> {
            bool ok = false;
            const int a = p.value(1).toInt(&ok);
            // The board alone is asked, without target(), since an answer from memory needs no
            // worker and no line time.
            const auto camera = ok ? board_.camera(p.value(0), a) : std::nullopt;
            if (!camera) {
                return errorAnswer(
                    404, QStringLiteral("no camera %1 on line %2").arg(p.value(1), p.value(0)));
            }
            return jsonAnswer(cameraJson(*camera));
        });

    // The journal: what changed since a sequence number, and a stream of what changes.
    const auto tokenGet = [this](QByteArray pattern, Action action) {
        routes_.add({"GET"}, std::move(pattern), Endpoint{true, std::move(action)});
    };
    tokenGet("/api/v1/events", [this](const HttpRequest& r, auto&&...) {
        // A missing or unreadable number reads as 0, which asks from the journal's beginning.
        const std::uint64_t since = r.queryValue("since").toULongLong();
        // No limit gives 100 and 5000 gives 1000; 0, a negative number or text that is no number
        // gives 1.
        const int limit = std::clamp(
            r.queryValue("limit").isEmpty() ? kEventsPage : r.queryValue("limit").toInt(), 1,
            kMaxEventsPage);
        bool hasAddress = false;
        // An address that is missing or not a number means no filter on the address, not an error;
        // an empty line name likewise leaves all lines in.
        const int address = r.queryValue("address").toInt(&hasAddress);
        QJsonArray events;
        for (const JournalEntry& e :
             journal_->since(since, limit, QString::fromUtf8(r.queryValue("line")),
                             hasAddress ? std::optional(address) : std::nullopt)) {
            events.append(e.json());
        }
        // "last" is the journal's newest number, whatever the page and the filters hold. If
        // entries 1 to 250 exist, since=0 with the default limit ends at 100 while "last" is 250,
        // so a client that reads on page by page goes by the seq of the last event it got. The
        // cast is there because QJsonValue takes no unsigned 64-bit number.
        return jsonAnswer(
            QJsonObject{{QStringLiteral("events"), events},
                        {QStringLiteral("last"), static_cast<qint64>(journal_->lastSeq())}});
    });
    tokenGet("/api/v1/events/stream",
             [this](const HttpRequest& r, auto&&...) -> std::optional<ApiAnswer> {
                 if (followers_.load() >= kMaxFollowers) {
                     return busyAnswer(QStringLiteral("%1 streams are open already; ask again "
                                                      "later")
                                           .arg(kMaxFollowers),
                                       30);
                 }
                 // From where the client left off, or from now.
                 bool given = false;
                 // The header goes before the query: a browser's EventSource reconnects to the
                 // same URL and adds the last id it saw. With since=40 in the URL and 75 in the
                 // header, the stream goes on after 75 and does not send 41 to 75 again.
                 std::uint64_t after = r.lastEventId.toULongLong(&given);
                 if (!given) {
                     after = r.queryValue("since").toULongLong(&given);
                 }
                 if (!given) {
                     // With neither given, the stream starts at the newest entry and sends only
                     // what comes after it.
                     after = journal_->lastSeq();
                 }
                 bool hasAddress = false;
                 const int address = r.queryValue("address").toInt(&hasAddress);
                 // Counted here and counted down by the callback handed to the stream. The two
                 // must stay paired, one call for each stream, or the limit above would drift.
                 ++followers_;
                 ApiAnswer out;
                 out.mimeType = "text/event-stream";
                 out.headers.emplace_back("Cache-Control", "no-cache");
                 // The filters go to the stream, not to follow(): the follower gets the entries of
                 // all lines, and those that are filtered out also take up its bounded room until
                 // they are read.
                 out.stream = EventsStream::create(
                     journal_->follow(after), QString::fromUtf8(r.queryValue("line")),
                     hasAddress ? std::optional(address) : std::nullopt, [this] { --followers_; });
                 return out;
             });

    const QByteArray camera = "/api/v1/lines/{}/cameras/{}/";
    // A camera's settings as a profile file, and every camera's of a line: a backup that
    // `nocta-cli profile apply` puts back.
    get(camera + "profile", [this](const HttpRequest&, const QStringList& p, auto&&) {
        bool ok = false;
        const int a = p.value(1).toInt(&ok);
        const auto status = ok ? board_.camera(p.value(0), a) : std::nullopt;
        if (!status) {
            return errorAnswer(
                404, QStringLiteral("no camera %1 on line %2").arg(p.value(1), p.value(0)));
        }
        // A camera can be on the board before its first reply; there are no settings to save then,
        // so this is a 404 with its own words.
        if (!status->settings) {
            return errorAnswer(404, QStringLiteral("camera %1 on line %2 has not answered yet")
                                        .arg(p.value(1), p.value(0)));
        }
        return textAnswer(
            profileToJson(profileFromReadback(*status->settings), profileNote(*status)),
            "application/json");
    });
    get("/api/v1/lines/{}/profile", [this](const HttpRequest&, const QStringList& p, auto&&) {
        if (!board_.line(p.value(0))) {
            return errorAnswer(404, QStringLiteral("no line named %1").arg(p.value(0)));
        }
        QJsonObject cameras;
        // Cameras that have not answered yet are left out without a word, so the object may hold
        // fewer cameras than the line has.
        for (const CameraStatus& c : board_.cameras()) {
            if (c.line == p.value(0) && c.settings) {
                // The key is the address as text, as JSON keys must be. The profile's bytes are
                // parsed again so that it is nested as an object and not as a quoted string.
                cameras.insert(QString::number(c.address),
                               QJsonDocument::fromJson(
                                   profileToJson(profileFromReadback(*c.settings), profileNote(c)))
                                   .object());
            }
        }
        return jsonAnswer(QJsonObject{{QStringLiteral("line"), p.value(0)},
                                      {QStringLiteral("cameras"), cameras}});
    });
    // A route that queues one job on the camera it names: an unknown camera is refused first,
    // then `make` reads the request into the job or refuses it.
    struct Job {
        JobKind kind;
        JobRun run;
    };
    using MakeJob = std::function<std::variant<Job, ApiAnswer>(
        const HttpRequest&, LineWorker&, int address, const std::shared_ptr<DeferredAnswer>&)>;
    // The order counts: first the camera is looked up, then `make` checks the request, and only
    // then is a job queued. A bad request is thus answered at once and costs no line time; only
    // the `run` part is carried to the line.
    const auto cameraJob = [this](QByteArrayList methods, QByteArray pattern, MakeJob make) {
        routes_.add(
            std::move(methods), std::move(pattern),
            Endpoint{true,
                     [this, make = std::move(make)](
                         const HttpRequest& r, const QStringList& p,
                         const std::shared_ptr<DeferredAnswer>& later) -> std::optional<ApiAnswer> {
                         auto t = target(p);
                         if (auto* refused = std::get_if<ApiAnswer>(&t)) {
                             return *refused;
                         }
                         // `line` is a shared pointer held to the end of the handler, so the
                         // worker stays valid through make() and queue().
                         const auto [line, address] = std::get<0>(t);
                         auto job = make(r, *line, address, later);
                         if (auto* refused = std::get_if<ApiAnswer>(&job)) {
                             return *refused;
                         }
                         auto& [kind, run] = std::get<Job>(job);
                         return queue(*line, kind, address, std::move(run), later);
                     }});
    };
    // Each of these takes an empty body only.
    const auto emptyBody = [](JobKind kind, auto run) {
        // `run` is called with the address while the request is handled, and gives back the
        // function that the line will call later.
        return [kind, run](const HttpRequest& r, LineWorker&, int address,
                           const auto&) -> std::variant<Job, ApiAnswer> {
            auto body = readEmptyBody(r.body);
            if (auto* refused = std::get_if<ApiAnswer>(&body)) {
                return *refused;
            }
            return Job{kind, run(address)};
        };
    };
    cameraJob({"POST"}, camera + "readback",
              emptyBody(JobKind::Readback, [](int a) { return readbackJob(a); }));
    cameraJob({"POST"}, camera + "settings",
              [this](const HttpRequest& r, LineWorker&, int address,
                     const auto&) -> std::variant<Job, ApiAnswer> {
                  auto body = readSettingsBody(r.body);
                  if (auto* refused = std::get_if<ApiAnswer>(&body)) {
                      return *refused;
                  }
                  // The body is already parsed and the caller's name is copied into the job, so
                  // nothing in the job refers to the request, which need not last until the line
                  // gets to it. A caller without a name is passed on as an empty string.
                  return Job{JobKind::Settings,
                             settingsJob(address, std::get<SettingsProfile>(body),
                                         caller(r).value_or(QString()))};
              });
    cameraJob({"POST"}, camera + "commands",
              [this](const HttpRequest& r, LineWorker&, int address,
                     const auto&) -> std::variant<Job, ApiAnswer> {
                  auto body = readCommandBody(r.body);
                  if (auto* refused = std::get_if<ApiAnswer>(&body)) {
                      return *refused;
                  }
                  // As with settings, the parsed command and the name go into the job by
                  // themselves.
                  return Job{JobKind::Command, commandJob(address, std::get<CommandBody>(body),
                                                          caller(r).value_or(QString()))};
              });
    // Picture checks: the last report and frame from memory (no line time), a check now, and the
    // baseline set from the last check or removed.
    const auto checked = [this](const QStringList& p) -> std::variant<CameraStatus, ApiAnswer> {
        // Shared by the two picture routes. target() sees to the 404 for an unknown line or
        // camera; the status is then read from the board as one copy, so what is sent all belongs
        // to one moment.
        auto t = target(p);
        if (auto* refused = std::get_if<ApiAnswer>(&t)) {
            return *refused;
        }
        const auto status = board_.camera(p.value(0), std::get<0>(t).second);
        // A picture may be on the board with no check behind it, for example when only a baseline
        // was loaded; checkedMs is still 0 then, and there is no report to give.
        if (!status || !status->picture || status->picture->checkedMs == 0) {
            return errorAnswer(404, QStringLiteral("camera %1 on line %2 has had no picture check")
                                        .arg(p.value(1), p.value(0)));
        }
        return *status;
    };
    get(camera + "picture", [checked](const HttpRequest&, const QStringList& p, auto&&) {
        auto c = checked(p);
        if (auto* refused = std::get_if<ApiAnswer>(&c)) {
            return *refused;
        }
        return jsonAnswer(pictureStatusJson(std::get<CameraStatus>(c)));
    });
    get(camera + "picture.png", [checked](const HttpRequest&, const QStringList& p, auto&&) {
        auto c = checked(p);
        if (auto* refused = std::get_if<ApiAnswer>(&c)) {
            return *refused;
        }
        // picture can be read without a test because `checked` has refused a status without one.
        // The PNG was encoded when the worker published it, so this only hands out the bytes.
        return textAnswer(std::get<CameraStatus>(c).picture->png, "image/png");
    });
    // The same checkPicture that the scheduler's checks use, so a check asked for here also
    // updates the last frame, the report and the run counts.
    cameraJob({"POST"}, camera + "picture/check", emptyBody(JobKind::Picture, [](int a) -> JobRun {
                  return [a](LineWorker& w) { return w.checkPicture(a); };
              }));
    cameraJob({"POST", "DELETE"}, camera + "picture/baseline",
              [this](const HttpRequest& r, LineWorker&, int address,
                     const auto&) -> std::variant<Job, ApiAnswer> {
                  const bool remove = r.method == "DELETE";
                  // Setting a baseline is queued as a picture job because it may have to run a
                  // whole check first; removing one exchanges nothing with the camera and has its
                  // own kind.
                  return Job{
                      remove ? JobKind::Baseline : JobKind::Picture,
                      [a = address, remove, who = caller(r).value_or(QString())](LineWorker& w) {
                          // Runs when the line takes the job, with copies of the address and the
                          // name. The change is made first and journaled after, since the entry
                          // tells how it ended.
                          ApiAnswer answer = remove ? w.removeBaseline(a) : w.setBaseline(a);
                          JournalEntry e;
                          e.address = a;
                          e.who = who;
                          e.what = remove ? QStringLiteral("picture baseline removed")
                                          : QStringLiteral("picture baseline set");
                          // A failure is journaled too, with the HTTP status as its result: a
                          // silent camera gives "504".
                          e.result = answer.status == 200 ? QStringLiteral("ok")
                                                          : QString::number(answer.status);
                          w.record(e);
                          return answer;
                      }};
              });
    // Both formats share one handler and differ only in the path's ending and the format passed to
    // the job.
    for (const auto& [file, format] :
         {std::pair{"frame.png", FrameFormat::Png}, std::pair{"frame.bmp", FrameFormat::Bmp}}) {
        cameraJob(
            {"GET"}, camera + file,
            [format](const HttpRequest&, LineWorker& line, int address,
                     const std::shared_ptr<DeferredAnswer>& later) -> std::variant<Job, ApiAnswer> {
                const auto length = line.expected(JobKind::Frame, address);
                const auto limit = std::chrono::seconds(line.config().frameMaxSeconds);
                // Refused before it is queued, from the estimate alone, so a frame that is too
                // long never holds the line. With a limit of 120 s, a frame of 120 s is let
                // through and one of 121 s gets the 409.
                if (length > limit) {
                    return errorAnswer(
                        409,
                        QStringLiteral("a frame takes about %1 s on line %2 at its speed, over its "
                                       "FrameMaxSeconds=%3; raise FrameMaxSeconds, or use a faster "
                                       "line")
                            .arg(std::chrono::duration_cast<std::chrono::seconds>(length).count())
                            .arg(line.config().name)
                            .arg(limit.count()));
                }
                // Held weakly for the same reason as in queue(). There the test belongs to the
                // queued job; here it is given to the frame job itself, which can then ask whether
                // its client is still there.
                std::weak_ptr<DeferredAnswer> weak = later;
                return Job{JobKind::Frame, frameJob(address, format, [weak] {
                               const auto d = weak.lock();
                               return !d || d->clientGone();
                           })};
            });
    }
}

}  // namespace nocta
