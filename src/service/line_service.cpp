/*
 * Runs one worker per configured line and serves them over HTTP. start() opens the HTTP port, then
 * the share ports, and only then builds and starts the workers. Requests for metrics, lines and
 * cameras are answered at once from metrics_ and board_, which the workers are given too. A
 * request to a camera passes the token check, the camera lookup and, for a POST, the body check.
 * It is then queued as a job on that line's worker, and its future is completed on the server's
 * thread once the worker hands over the answer.
 */
#include "service/line_service.h"

#include "config/camera_names.h"
#include "service/api_requests.h"

#include <QCryptographicHash>
#include <QFutureInterface>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QPointer>

#include <cstdio>

namespace nocta {

namespace {

using Response = QFuture<QHttpServerResponse>;

QHttpServerResponse toResponse(const ApiAnswer& answer) {
    QHttpServerResponse response(answer.mimeType, answer.body,
                                 static_cast<QHttpServerResponse::StatusCode>(answer.status));
    // HTTP requires a 401 to name the scheme the client should use.
    if (answer.status == 401) {
        response.addHeader(QByteArrayLiteral("WWW-Authenticate"), QByteArrayLiteral("Bearer"));
    }
    return response;
}

// Wraps an answer that is already known in a finished future. The camera routes need it because a
// handler has one return type, for refusals as well as for queued jobs.
Response now(const ApiAnswer& answer) {
    QFutureInterface<QHttpServerResponse> promise;
    promise.reportStarted();
    promise.reportAndMoveResult(toResponse(answer));
    promise.reportFinished();
    return promise.future();
}

// The stored token and the one in a request both go through here; with different digests no token
// would ever match.
QByteArray hash(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

}  // namespace

bool sameToken(const QByteArray& given, const QByteArray& expectedHash) {
    // Both sides hashed first, so neither the length nor the place of a difference shows in the
    // time taken.
    const QByteArray a = hash(given);
    // A SHA-256 digest has 32 bytes. An expected hash of another length, such as an empty one, is
    // refused here, before the loop could index past its end.
    if (a.size() != expectedHash.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Differences are gathered over all bytes with no early exit; a single differing bit
        // leaves diff non-zero.
        diff |= static_cast<unsigned char>(a[i] ^ expectedHash[i]);
    }
    return diff == 0;
}

LineService::LineService(ServiceConfig config)
    : config_(std::move(config)), metrics_(QStringLiteral(NOCTA_VERSION)) {
    // The hash has to be taken before the text is overwritten and cleared. Without a token
    // tokenHash_ stays empty, and authorized() takes that as "no token asked".
    if (!config_.token.isEmpty()) {
        tokenHash_ = hash(config_.token);
        config_.token.fill('\0');
        config_.token.clear();
    }
}

// Every worker is told to stop before the first is destroyed. They are destroyed here, in the
// destructor's body, while the server, the board and the metrics still exist.
LineService::~LineService() {
    for (auto& w : workers_) {
        w->stop();
    }
    workers_.clear();
}

bool LineService::authorized(const QHttpServerRequest& request) const {
    if (tokenHash_.isEmpty()) {
        return true;  // loopback only: the configuration refuses anything else without a token
    }
    const QByteArray header = request.value(QByteArrayLiteral("Authorization"));
    static const QByteArray scheme = QByteArrayLiteral("Bearer ");
    // A request without the header reads as an empty value and is refused here too.
    if (!header.startsWith(scheme)) {
        return false;
    }
    return sameToken(header.mid(scheme.size()).trimmed(), tokenHash_);
}

// Finds a line by its exact name, case included; null when there is none. The worker stays owned
// by workers_, so the pointer holds until the destructor clears the list.
LineWorker* LineService::worker(const QString& name) const {
    for (const auto& w : workers_) {
        if (w->config().name == name) {
            return w.get();
        }
    }
    return nullptr;
}

// Returns false with the reason in error when the HTTP port or a share port cannot be opened; no
// worker has been built by then. A names file that does not load is only reported, since the
// service can work without names.
bool LineService::start(QString& error) {
    CameraNames names(config_.namesFile);
    if (!config_.namesFile.isEmpty()) {
        QString why;
        if (!names.load(why)) {
            std::fprintf(stderr, "noctad: %s: %s; the cameras go without names\n",
                         config_.namesFile.toUtf8().constData(), why.toUtf8().constData());
        }
    }
    http_ = std::make_unique<QHttpServer>();
    // The routes are in place before the server listens, so no request meets a server without
    // them.
    addRoutes();
    // The result is the port in use, which matters when the configured port is 0 and the system
    // picks one; a result of 0 means failure.
    port_ = http_->listen(config_.listenAddress, config_.listenPort);
    if (port_ == 0) {
        error = QStringLiteral("cannot listen on %1:%2")
                    .arg(config_.listenAddress.toString())
                    .arg(config_.listenPort);
        return false;
    }
    std::vector<std::unique_ptr<SharePort>> shares;
    for (const LineConfig& line : config_.lines) {
        if (!line.shareAddress) {
            // A line without a share port gets an empty entry, so that shares[i] below still
            // belongs to lines[i].
            shares.emplace_back();
            continue;
        }
        auto share = std::make_unique<SharePort>(line.name, *line.shareAddress, line.sharePort);
        QString why;
        if (!share->start(why)) {
            error = QStringLiteral("line %1: cannot listen on its share port %2:%3: %4")
                        .arg(line.name, line.shareAddress->toString())
                        .arg(line.sharePort)
                        .arg(why);
            return false;
        }
        shares.push_back(std::move(share));
    }
    for (std::size_t i = 0; i < config_.lines.size(); ++i) {
        const LineConfig& line = config_.lines[i];
        const QString device = line.device;
        // Captured by value: names and device are locals, while the worker keeps calling this
        // after start() has returned.
        auto nameOf = [names, device](int address) { return names.name(device, address); };
        workers_.push_back(
            std::make_unique<LineWorker>(line, board_, metrics_, nameOf, std::move(shares[i])));
    }
    // Starting waits until all workers are built, so workers_ no longer changes once a worker is
    // running.
    for (auto& w : workers_) {
        w->start();
    }
    return true;
}

void LineService::addRoutes() {
    using Method = QHttpServerRequest::Method;
    http_->route(QStringLiteral("/metrics"), Method::Get, [this] {
        QHttpServerResponse response(QByteArrayLiteral("text/plain; version=0.0.4; charset=utf-8"),
                                     QByteArray::fromStdString(metrics_.scrape()));
        return response;
    });
    http_->route(QStringLiteral("/api/v1/lines"), Method::Get, [this] {
        QJsonArray lines;
        for (const LineStatus& line : board_.lines()) {
            lines.append(lineJson(line));
        }
        return QHttpServerResponse(QJsonObject{{QStringLiteral("lines"), lines}});
    });
    http_->route(QStringLiteral("/api/v1/cameras"), Method::Get, [this] {
        QJsonArray cameras;
        for (const CameraStatus& camera : board_.cameras()) {
            cameras.append(cameraJson(camera));
        }
        return QHttpServerResponse(QJsonObject{{QStringLiteral("cameras"), cameras}});
    });

    // The camera a request names, or the answer that refuses the request; a request that sends to
    // a camera needs the token first.
    struct Target {
        LineWorker* line = nullptr;
        int address = 0;
    };
    const auto target = [this](
                            const QString& line, const QString& address,
                            const QHttpServerRequest& request) -> std::variant<Target, ApiAnswer> {
        // The token comes before the lookups, so a caller without it cannot learn from a 404 which
        // lines and cameras exist.
        if (!authorized(request)) {
            return errorAnswer(401, QStringLiteral("a valid bearer token is needed"));
        }
        LineWorker* w = worker(line);
        if (w == nullptr) {
            return errorAnswer(404, QStringLiteral("no line named %1").arg(line));
        }
        bool ok = false;
        const int a = address.toInt(&ok);
        // The address must be a whole decimal number ("12x" is refused) and the board must know
        // the camera on that line. Both failures give the same 404.
        if (!ok || !board_.camera(line, a)) {
            return errorAnswer(404, QStringLiteral("no camera %1 on line %2").arg(address, line));
        }
        return Target{w, a};
    };
    // The answer comes back to this thread before the promise is kept: the server's
    // continuation and the promise then live and die on one thread.
    const auto queue = [this](LineWorker* line, LineWorker::Job job,
                              bool longJob = false) -> Response {
        // A QFutureInterface, not a QPromise: Qt 6.4's QPromise runs the continuation again
        // when it is destroyed, and the server's continuation does not survive that.
        auto promise = std::make_shared<QFutureInterface<QHttpServerResponse>>();
        promise->reportStarted();
        Response future = promise->future();
        QPointer<QHttpServer> context(http_.get());
        // The worker calls back with the answer. If the server is gone by then, context is null
        // and the answer is dropped.
        line->submit(
            std::move(job),
            [promise, context](ApiAnswer answer) {
                const auto keep = [promise, answer = std::move(answer)] {
                    promise->reportAndMoveResult(toResponse(answer));
                    promise->reportFinished();
                };
                if (context) {
                    QMetaObject::invokeMethod(context, keep, Qt::QueuedConnection);
                }
            },
            longJob);
        return future;
    };

    // The two <arg> parts reach the handlers as line and address, in that order. The handlers
    // capture target and queue by copy, since both are locals of this function.
    const QString camera = QStringLiteral("/api/v1/lines/<arg>/cameras/<arg>/");
    http_->route(
        camera + QStringLiteral("readback"), Method::Post,
        [=](const QString& line, const QString& address, const QHttpServerRequest& request) {
            // Refusals come in a fixed order: 401 for the token, 404 for the line or camera, and
            // 400 for the body last. Nothing is queued until all have passed.
            auto t = target(line, address, request);
            if (auto* refused = std::get_if<ApiAnswer>(&t)) {
                return now(*refused);
            }
            auto body = readEmptyBody(request.body());
            if (auto* refused = std::get_if<ApiAnswer>(&body)) {
                return now(*refused);
            }
            const Target to = std::get<Target>(t);
            return queue(to.line, readbackJob(to.address));
        });
    http_->route(
        camera + QStringLiteral("settings"), Method::Post,
        [=](const QString& line, const QString& address, const QHttpServerRequest& request) {
            auto t = target(line, address, request);
            if (auto* refused = std::get_if<ApiAnswer>(&t)) {
                return now(*refused);
            }
            auto body = readSettingsBody(request.body());
            if (auto* refused = std::get_if<ApiAnswer>(&body)) {
                return now(*refused);
            }
            const Target to = std::get<Target>(t);
            // The settings are already parsed here, so a bad key is answered at once and takes no
            // time on the line.
            return queue(to.line, settingsJob(to.address, std::get<SettingsProfile>(body)));
        });
    http_->route(
        camera + QStringLiteral("commands"), Method::Post,
        [=](const QString& line, const QString& address, const QHttpServerRequest& request) {
            auto t = target(line, address, request);
            if (auto* refused = std::get_if<ApiAnswer>(&t)) {
                return now(*refused);
            }
            auto body = readCommandBody(request.body());
            if (auto* refused = std::get_if<ApiAnswer>(&body)) {
                return now(*refused);
            }
            const Target to = std::get<Target>(t);
            return queue(to.line, commandJob(to.address, std::get<CommandBody>(body)));
        });
    http_->route(
        camera + QStringLiteral("<arg>"), Method::Get,
        [=](const QString& line, const QString& address, const QString& file,
            const QHttpServerRequest& request) {
            // The name is checked first, so any other one gives 404 before the token and the
            // camera are looked at.
            if (file != QLatin1String("frame.png") && file != QLatin1String("frame.bmp")) {
                return now(errorAnswer(404, QStringLiteral("no such resource: %1 (frame.png, "
                                                           "frame.bmp)")
                                                .arg(file)));
            }
            auto t = target(line, address, request);
            if (auto* refused = std::get_if<ApiAnswer>(&t)) {
                return now(*refused);
            }
            const Target to = std::get<Target>(t);
            return queue(
                to.line,
                frameJob(to.address, file.endsWith(QLatin1String(".bmp")) ? FrameFormat::Bmp
                                                                          : FrameFormat::Png),
                true);
        });
}

}  // namespace nocta
