/*
 * Runs the service as a whole: it builds a worker for each configured line, sets up the HTTP
 * server and checks requests before their route's action runs. start() builds the workers and
 * opens the HTTP side before it starts them, reload() replaces only the lines that changed, and
 * stop() ends the lines first and HTTP last. The worker list, the tokens and the names are shared
 * with the HTTP handlers and replaced under mutex_, while slow work such as reading the names file
 * or waiting for a line is done without it.
 */
#include "service/line_service.h"

#include "config/camera_names.h"
#include "service/api_requests.h"

#include <QJsonArray>

#include <cstdio>

namespace nocta {

namespace {

// How long the answers of a stopping service may take to go out.
constexpr std::chrono::milliseconds kStopFlush{1000};

}  // namespace

// A problem with the journal is only printed, and construction goes on. The journal's options are
// read from config_, since the parameter has been moved from.
LineService::LineService(ServiceConfig config)
    : config_(std::move(config)),
      journal_(std::make_unique<Journal>(
          Journal::Options{config_.journalFile, config_.journalMaxBytes, config_.journalKeep})),
      metrics_(board_, QStringLiteral(NOCTA_VERSION)) {
    if (const QString problem = journal_->problem(); !problem.isEmpty()) {
        std::fprintf(stderr, "noctad: %s\n", problem.toUtf8().constData());
    }
    addRoutes();
}

LineService::~LineService() {
    stop();
}

std::optional<QString> LineService::caller(const HttpRequest& request) const {
    const std::lock_guard lock(mutex_);
    if (tokens_.empty()) {
        return QStringLiteral("local");  // loopback only: the configuration refuses the rest
    }
    static const QByteArray scheme = QByteArrayLiteral("Bearer ");
    if (!request.authorization.startsWith(scheme)) {
        return std::nullopt;
    }
    return tokenName(request.authorization.mid(scheme.size()).trimmed(), tokens_);
}

// A caller that keeps the returned pointer keeps that list and its workers alive, even after
// reload() or stop() has put another in its place.
std::shared_ptr<const LineService::Workers> LineService::workers() const {
    const std::lock_guard lock(mutex_);
    return workers_;
}

std::shared_ptr<LineWorker> LineService::worker(const QString& name) const {
    for (const auto& w : *workers()) {
        if (w->config().name == name) {
            return w;
        }
    }
    return nullptr;
}

void LineService::loadNames() {
    // A new object is filled before the mutex is taken, so lookups do not wait for the disk. It
    // replaces the old one even when loading fails, so names from an earlier read are not kept.
    auto names = std::make_shared<CameraNames>(config_.namesFile);
    if (!config_.namesFile.isEmpty()) {
        QString why;
        if (!names->load(why)) {
            std::fprintf(stderr, "noctad: %s: %s; the cameras go without names\n",
                         config_.namesFile.toUtf8().constData(), why.toUtf8().constData());
        }
    }
    const std::lock_guard lock(mutex_);
    names_ = std::move(names);
}

// The share port is opened first, so that a failure gives nullptr and an error before a worker
// exists. The worker is returned unstarted; it is given a pointer to the journal and a callback
// into this object, and both must outlive it.
std::shared_ptr<LineWorker> LineService::makeWorker(const LineConfig& line, QString& error) {
    std::unique_ptr<SharePort> share;
    if (line.shareAddress) {
        share = std::make_unique<SharePort>(line.name, *line.shareAddress, line.sharePort);
        QString why;
        if (!share->start(why)) {
            error = QStringLiteral("line %1: cannot listen on its share port %2:%3: %4")
                        .arg(line.name, line.shareAddress->toString())
                        .arg(line.sharePort)
                        .arg(why);
            return nullptr;
        }
    }
    // The names as the last read of the file has them, whenever the line asks.
    auto nameOf = [this, device = line.device](int address) {
        // The lock covers just the copy of the pointer. The lookup then works on names that stay
        // alive even if loadNames() swaps in others meanwhile.
        std::shared_ptr<const CameraNames> names;
        {
            const std::lock_guard lock(mutex_);
            names = names_;
        }
        return names ? names->name(device, address) : QString();
    };
    return std::make_shared<LineWorker>(line, board_, std::move(nameOf), std::move(share),
                                        config_.stateDirectory, journal_.get());
}

bool LineService::start(QString& error) {
    loadNames();
    {
        const std::lock_guard lock(mutex_);
        tokens_ = config_.tokens;
    }
    HttpServer::Options options;
    options.address = config_.listenAddress;
    options.port = config_.listenPort;
    options.certificatePem = config_.certificatePem;
    options.keyPem = config_.keyPem;
    options.limits.maxBody = kMaxBodyBytes;
    HttpServer::Handler handler;
    handler.screen = [this](const HttpRequest& r) { return screen(r); };
    handler.handle = [this](const HttpRequest& r, const std::shared_ptr<DeferredAnswer>& later) {
        return handle(r, later);
    };
    handler.tick = [this] {
        for (const auto& w : *workers()) {
            w->expire();
        }
    };
    auto workers = std::make_shared<Workers>();
    for (const LineConfig& line : config_.lines) {
        auto w = makeWorker(line, error);
        if (!w) {
            return false;
        }
        workers->push_back(std::move(w));
    }
    if (!http_.start(options, std::move(handler), error)) {
        return false;
    }
    metrics_.setHttp(&http_.counters());
    for (const auto& w : *workers) {
        w->start();
    }
    const std::lock_guard lock(mutex_);
    workers_ = std::move(workers);
    return true;
}

bool LineService::reload(ServiceConfig config, QStringList& said) {
    if (config.listenAddress != config_.listenAddress || config.listenPort != config_.listenPort ||
        config.certificatePem != config_.certificatePem || config.keyPem != config_.keyPem) {
        said << QStringLiteral("Listen, Certificate and Key take effect at the next start");
    }
    config_.tokens = config.tokens;
    config_.tokenFile = config.tokenFile;
    config_.namesFile = config.namesFile;
    {
        const std::lock_guard lock(mutex_);
        tokens_ = config.tokens;
    }
    loadNames();
    const auto before = workers();
    auto after = std::make_shared<Workers>();
    std::vector<std::shared_ptr<LineWorker>> gone;
    std::vector<const LineConfig*> fresh;
    QStringList kept;
    // With lines a and b running, a configuration of a unchanged, b with another fingerprint and a
    // new c gives kept a, stopped b, started b and c. A line that could not be built at an earlier
    // reload is not among the workers, so it counts as fresh and is tried again.
    for (const LineConfig& line : config.lines) {
        const auto same = std::find_if(before->begin(), before->end(), [&line](const auto& w) {
            return w->config().name == line.name && w->config().fingerprint == line.fingerprint;
        });
        if (same != before->end()) {
            after->push_back(*same);
            kept << line.name;
        } else {
            fresh.push_back(&line);
        }
    }
    for (const auto& w : *before) {
        if (std::find(after->begin(), after->end(), w) == after->end()) {
            gone.push_back(w);
        }
    }
    // The lines that go first, so that a changed line's port and share port are free again.
    QStringList stopped;
    for (const auto& w : gone) {
        w->stop();
    }
    for (const auto& w : gone) {
        w->wait();
        // Removed only after wait(), so that the old worker is done with the board, and before a
        // fresh line of the same name is started.
        board_.removeLine(w->config().name);
        stopped << w->config().name;
    }
    {
        const std::lock_guard lock(mutex_);
        workers_ = after;  // requests for a line that went are refused meanwhile
    }
    gone.clear();
    QStringList started;
    bool ok = true;
    // The pointers in fresh lead into config.lines, which is why that list is moved into config_
    // only after this loop. A line that cannot be built makes the result false but does not keep
    // the others from starting.
    for (const LineConfig* line : fresh) {
        QString error;
        auto w = makeWorker(*line, error);
        if (!w) {
            said << error;
            ok = false;
            continue;
        }
        w->start();
        after->push_back(w);
        started << line->name;
    }
    for (const auto& w : *after) {
        const QString name = w->config().name;
        // Fresh lines were built after loadNames() and so find the new names by themselves. The
        // callback takes mutex_, so the mutex must not be held around this call.
        if (kept.contains(name)) {
            board_.renameCameras(name, [this, device = w->config().device](int a) {
                const std::lock_guard lock(mutex_);
                return names_ ? names_->name(device, a) : QString();
            });
        }
    }
    {
        const std::lock_guard lock(mutex_);
        workers_ = after;
    }
    config_.lines = std::move(config.lines);
    JournalEntry e;
    e.who = QStringLiteral("service");
    e.what = QStringLiteral("configuration reloaded");
    e.detail = {{QStringLiteral("kept"), QJsonArray::fromStringList(kept)},
                {QStringLiteral("stopped"), QJsonArray::fromStringList(stopped)},
                {QStringLiteral("started"), QJsonArray::fromStringList(started)}};
    journal_->add(e);
    said << QStringLiteral("lines kept: %1; stopped: %2; started: %3")
                .arg(kept.isEmpty() ? QStringLiteral("none") : kept.join(QLatin1Char(' ')),
                     stopped.isEmpty() ? QStringLiteral("none") : stopped.join(QLatin1Char(' ')),
                     started.isEmpty() ? QStringLiteral("none") : started.join(QLatin1Char(' ')));
    return ok;
}

void LineService::stop() {
    // Only the first call does the work; the destructor's call after an explicit stop() returns
    // here. The flag is set before anything closes, so that screen() turns requests away from this
    // point on.
    if (stopping_.exchange(true)) {
        return;
    }
    http_.stopListening();
    // Each line answers what waits for it and ends the work under way at its next safe point.
    const auto all = workers();
    for (const auto& w : *all) {
        w->stop();
    }
    for (const auto& w : *all) {
        w->wait();
    }
    // Comes after the lines have ended, so that their answers to waiting requests can still go out
    // through the running server.
    http_.stop(errorAnswer(503, QStringLiteral("the service is stopping")), kStopFlush);
    const std::lock_guard lock(mutex_);
    // An empty list rather than null, because its readers dereference it unchecked.
    workers_ = std::make_shared<Workers>();
}

// The order of the checks decides the answer: an unknown path gives 404 and a wrong method 405
// even without a token, and a token is asked for only on routes that want one.
std::optional<ApiAnswer> LineService::screen(const HttpRequest& request) const {
    if (stopping_) {
        return errorAnswer(503, QStringLiteral("the service is stopping"));
    }
    const auto m = routes_.match(request.method, request.path);
    if (m.route == nullptr) {
        return errorAnswer(404, QStringLiteral("no such resource: %1 (see /api/v1)")
                                    .arg(QString::fromUtf8(request.path)));
    }
    if (!m.methodAllowed) {
        ApiAnswer out =
            errorAnswer(405, QStringLiteral("%1 takes %2, not %3")
                                 .arg(QString::fromUtf8(request.path), QString::fromUtf8(m.allow),
                                      QString::fromUtf8(request.method)));
        out.headers.emplace_back("Allow", m.allow);
        return out;
    }
    if (m.route->action.token && !caller(request)) {
        ApiAnswer out = errorAnswer(401, QStringLiteral("a valid bearer token is needed"));
        out.headers.emplace_back("WWW-Authenticate", "Bearer");
        return out;
    }
    return std::nullopt;
}

std::optional<ApiAnswer> LineService::handle(const HttpRequest& request,
                                             const std::shared_ptr<DeferredAnswer>& later) {
    // Screened here as well, because the service may have begun to stop, or the tokens may have
    // changed, since the server called screen(). Passing it also means that m.route below is not
    // null.
    if (auto refused = screen(request)) {
        return refused;
    }
    const auto m = routes_.match(request.method, request.path);
    return m.route->action.action(request, m.parameters, later);
}

}  // namespace nocta
