// noctad's HTTP port against clients that are not polite: bodies and heads far too large, idle
// and slow connections by the thousand, pipelined requests, clients that leave before their
// answer. The service must answer, in order, within a bounded memory.
#include "noctad_fixture.h"

#include <QFile>
#include <QStandardPaths>
#include <QTcpSocket>

#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>

#include <sys/socket.h>
#include <unistd.h>
#include <limits>

namespace nocta::test {
namespace {

const QByteArray kToken = "tok-77a1";
// What the service may hold in any of these faults. AddressSanitizer keeps what is freed for a
// while and shadows all of it, so a build with it is held to the faults' answers only.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kRssBoundKiB = std::numeric_limits<qint64>::max();
#else
constexpr qint64 kRssBoundKiB = 64 * 1024;
#endif

// What the kernel says the process holds in memory, in KiB.
qint64 rssKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

// One connection's bytes as they came, until the server closed it or `ms` passed.
QByteArray readAnswer(QTcpSocket& socket, int ms, int wantedAnswers = 1) {
    QByteArray got;
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState &&
           got.count("HTTP/1.1 ") < wantedAnswers) {
        socket.waitForReadyRead(20);
        got += socket.readAll();
    }
    socket.waitForReadyRead(20);
    return got + socket.readAll();
}

int statusOf(const QByteArray& answer) {
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

QByteArray bodyOf(const QByteArray& answer) {
    const qsizetype at = answer.indexOf("\r\n\r\n");
    return at < 0 ? QByteArray() : answer.mid(at + 4);
}

// A client on a plain socket, which keeps what the server answered though its own writes fail
// (a socket library closes and forgets it then).
class RawClient {
public:
    explicit RawClient(quint16 port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Sends as much of `bytes` as the server takes within `ms`; false once it stops taking any.
    bool send(const QByteArray& bytes, int ms = 1000) {
        qsizetype sent = 0;
        QDeadlineTimer deadline(ms);
        while (sent < bytes.size() && !deadline.hasExpired()) {
            take();
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 20) <= 0 || (p.revents & (POLLERR | POLLHUP)) != 0) {
                if ((p.revents & (POLLERR | POLLHUP)) != 0) {
                    return false;
                }
                continue;
            }
            const ssize_t n =
                ::send(fd_, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent),
                       MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0) {
                return false;
            }
            sent += n;
        }
        take();
        return sent == bytes.size();
    }
    // What came, waiting up to `ms` for an answer's head.
    QByteArray answer(int ms) {
        QDeadlineTimer deadline(ms);
        while (!got_.contains("\r\n\r\n") && !deadline.hasExpired() && take(20)) {
        }
        take(20);
        return got_;
    }
    bool connected() const { return connected_; }

private:
    // Reads what waits; false once the server has closed.
    bool take(int ms = 0) {
        pollfd p{fd_, POLLIN, 0};
        while (::poll(&p, 1, ms) > 0) {
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) {
                return false;
            }
            got_.append(buffer, n);
            ms = 0;
        }
        return true;
    }

    int fd_;
    bool connected_ = false;
    QByteArray got_;
};

class HttpFront : public Noctad {
protected:
    // The service on one paced camera at `baud`, with a token.
    void startOne(int baud, bool pace = true) {
        camsim::HostOptions options;
        options.camera.address = 3;
        options.camera.neighbours = {5};
        options.camera.baud = baud;
        options.faults.pace = pace;
        ASSERT_TRUE(startHost(std::move(options), false, QStringLiteral("line")));
        const QString token = file(QStringLiteral("token"), kToken + "\n");
        QFile::setPermissions(token, QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(startService("TokenFile=" + token.toUtf8() + "\n",
                                 "[Line gate]\nDevice=" + device_.toUtf8() +
                                     "\nSpeed=" + QByteArray::number(baud) +
                                     "\nAddressed=1\nCameras=3,5\nPollSeconds=1\n"));
        ASSERT_TRUE(waitUntil([&] { return cameraEntry(3).value("up").toBool(); }, 30'000))
            << log().toStdString();
    }

    std::unique_ptr<QTcpSocket> connectTo() const {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, port_);
        EXPECT_TRUE(s->waitForConnected(5000));
        return s;
    }

    qint64 rss() const { return rssKiB(process_->processId()); }

    bool metricsAnswer() { return http("GET", url("/metrics"), {}, {}, 10'000).status == 200; }
};

// Answers refused before the body or a head too large is read: the connection's memory never
// holds it.
TEST_F(HttpFront, RefusesHugeBodiesAndHeadsBeforeReadingThem) {
    startOne(115200, false);
    if (HasFatalFailure()) {
        return;
    }
    const qint64 before = rss();
    struct Row {
        const char* what;
        QByteArray head;
        qint64 bodyBytes;  // sent after the head as long as the server takes them
        int status;
    };
    const QByteArray settings =
        "POST /api/v1/lines/gate/cameras/3/settings HTTP/1.1\r\nHost: x\r\n";
    const std::vector<Row> rows{
        {"256 MiB body without a token", settings + "Content-Length: 268435456\r\n\r\n", 256 << 20,
         401},
        {"body over 1 MiB with the token",
         settings + "Authorization: Bearer " + kToken + "\r\nContent-Length: 2097152\r\n\r\n",
         2 << 20, 413},
        {"body of unknown length over 1 MiB, refused at its end",
         settings + "Authorization: Bearer " + kToken + "\r\nTransfer-Encoding: chunked\r\n\r\n",
         -1, 413},
        {"a head of 8 MiB", "GET /metrics HTTP/1.1\r\nX-Big: " + QByteArray(8 << 20, 'a'), 0, 431},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Four clients at once, as the fault was seen.
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < 4; ++i) {
            clients.push_back(std::make_unique<RawClient>(port_));
            ASSERT_TRUE(clients.back()->connected());
            clients.back()->send(row.head);
        }
        const QByteArray chunk = row.bodyBytes < 0
                                     ? "100000\r\n" + QByteArray(1 << 20, 'x') + "\r\n"
                                     : QByteArray(1 << 20, 'x');
        const qint64 chunks = row.bodyBytes < 0 ? 5 : row.bodyBytes / chunk.size();
        std::vector<bool> taking(clients.size(), true);
        for (qint64 i = 0; i < chunks; ++i) {
            bool any = false;
            for (std::size_t k = 0; k < clients.size(); ++k) {
                if (taking[k]) {
                    taking[k] = clients[k]->send(chunk, 200);
                    any = any || taking[k];
                }
            }
            if (!any) {
                break;
            }
        }
        if (row.bodyBytes < 0) {
            for (auto& c : clients) {
                c->send("0\r\n\r\n");
            }
        }
        for (auto& c : clients) {
            const QByteArray answer = c->answer(10'000);
            EXPECT_EQ(statusOf(answer), row.status) << answer.left(300).toStdString();
            EXPECT_TRUE(row.status == 431 ||
                        QJsonDocument::fromJson(bodyOf(answer)).object().contains("error"))
                << answer.left(300).toStdString();
        }
        EXPECT_LT(rss() - before, kRssBoundKiB) << "KiB more than before";
        EXPECT_TRUE(metricsAnswer());
    }
}

TEST_F(HttpFront, ErrorsAreJsonWithTheirStatusAndHeaders) {
    startOne(115200, false);
    if (HasFatalFailure()) {
        return;
    }
    struct Row {
        const char* what;
        QByteArray request;
        int status;
        QByteArray header;  // a header the answer must carry
    };
    const std::vector<Row> rows{
        {"unknown route", "GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n", 404,
         "Content-Type: application/json"},
        {"wrong method", "DELETE /metrics HTTP/1.1\r\nHost: x\r\n\r\n", 405, "Allow: GET, HEAD"},
        {"no token", "POST /api/v1/lines/gate/cameras/3/readback HTTP/1.1\r\nHost: x\r\n\r\n", 401,
         "WWW-Authenticate: Bearer"},
        {"a camera the line does not have",
         "GET /api/v1/lines/gate/cameras/4 HTTP/1.1\r\nHost: x\r\n\r\n", 404, "application/json"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto c = connectTo();
        c->write(row.request);
        const QByteArray answer = readAnswer(*c, 5000);
        EXPECT_EQ(statusOf(answer), row.status) << answer.toStdString();
        EXPECT_TRUE(answer.contains(row.header)) << answer.toStdString();
        EXPECT_TRUE(QJsonDocument::fromJson(bodyOf(answer)).object().contains("error"))
            << answer.toStdString();
    }
    // The new reading routes.
    EXPECT_EQ(http("GET", url("/api/v1/lines/gate")).json().value("line"), "gate");
    EXPECT_EQ(http("GET", url("/api/v1/lines/gate/cameras/3")).json().value("address"), 3);
    EXPECT_TRUE(http("GET", url("/")).body.contains("/metrics")) << "a landing page";
}

// HEAD, Connection: close and pipelining as HTTP/1.1 has them.
TEST_F(HttpFront, PipelinedRequestsAreAnsweredInOrderHeadAndCloseAsAsked) {
    startOne(9600);
    if (HasFatalFailure()) {
        return;
    }
    auto c = connectTo();
    // A readback (tens of milliseconds on the line at 9600) before a scrape (none).
    c->write(
        "POST /api/v1/lines/gate/cameras/3/readback HTTP/1.1\r\nHost: x\r\nAuthorization: "
        "Bearer " +
        kToken + "\r\nContent-Length: 0\r\n\r\nGET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    const QByteArray both = readAnswer(*c, 10'000, 2);
    const qsizetype first = both.indexOf("\"exposure\"");
    const qsizetype second = both.indexOf("nocta_camera_up");
    ASSERT_GE(first, 0) << both.toStdString();
    ASSERT_GE(second, 0) << both.toStdString();
    EXPECT_LT(first, second) << "the readback's answer first, as asked";

    c->write("HEAD /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    const QByteArray head = readAnswer(*c, 2000);
    EXPECT_EQ(statusOf(head), 200) << head.toStdString();
    EXPECT_TRUE(head.contains("Content-Length: ")) << head.toStdString();
    EXPECT_TRUE(bodyOf(head).isEmpty()) << "HEAD has no body";

    c->write("GET /api/v1/lines HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    readAnswer(*c, 5000);
    EXPECT_TRUE(waitUntil([&] {
        c->waitForReadyRead(10);
        return c->state() != QAbstractSocket::ConnectedState;
    })) << "the server closes after the answer";
}

// 1100 idle connections and 200 that send a byte a second: the service lets them go and goes on
// answering, at the default limit of 1024 open files.
TEST_F(HttpFront, IdleAndSlowConnectionsAreLetGoAndScrapesGoOn) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max < 4096) {
        GTEST_SKIP() << "this test opens 1300 connections; the hard limit is " << limit.rlim_max;
    }
    limit.rlim_cur = limit.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    startOne(115200, false);
    if (HasFatalFailure()) {
        return;
    }
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 1100; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, port_);
    }
    waitUntil([&] { return false; }, 500);
    EXPECT_TRUE(metricsAnswer()) << "a scrape among 1100 idle connections";

    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 200; ++i) {
        slow.push_back(connectTo());
        slow.back()->write("GET /metrics HTTP/1.1\r\n");
    }
    const auto open = [&] {
        return std::count_if(slow.begin(), slow.end(), [](const auto& s) {
            s->waitForReadyRead(0);
            return s->state() == QAbstractSocket::ConnectedState;
        });
    };
    // A byte a second each, until the service cuts them.
    EXPECT_TRUE(waitUntil(
        [&] {
            for (auto& s : slow) {
                if (s->state() == QAbstractSocket::ConnectedState) {
                    s->write("X");
                }
            }
            waitUntil([] { return false; }, 1000);
            return open() == 0;
        },
        40'000))
        << open() << " slow connections still open";
    EXPECT_TRUE(metricsAnswer());
    EXPECT_LT(rss(), kRssBoundKiB);
}

// A client that asks for a frame or a readback and leaves before the answer: the service stays up
// and the frame is stopped at its next block, 20 times over.
TEST_F(HttpFront, ClientsThatLeaveBeforeTheirAnswerCostNothing) {
    startOne(115200);
    if (HasFatalFailure()) {
        return;
    }
    const QByteArray auth = "Authorization: Bearer " + kToken + "\r\n";
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        auto frame = connectTo();
        frame->write("GET /api/v1/lines/gate/cameras/3/frame.png HTTP/1.1\r\nHost: x\r\n" + auth +
                     "\r\n");
        frame->waitForBytesWritten(1000);
        auto readback = connectTo();
        readback->write("POST /api/v1/lines/gate/cameras/5/readback HTTP/1.1\r\nHost: x\r\n" +
                        auth + "Content-Length: 0\r\n\r\n");
        readback->waitForBytesWritten(1000);
        readback->abort();
        ASSERT_TRUE(waitUntil([&] { return camera_->stats().blocksSent > 0; }, 10'000));
        frame->abort();
        ASSERT_EQ(process_->state(), QProcess::Running) << log().toStdString();
        ASSERT_TRUE(metricsAnswer());
        // The frame stops at the end of its block: the next one does not wait for it.
        EXPECT_TRUE(waitUntil(
            [&] { return http("GET", url("/api/v1/lines/gate")).json().value("busy").isNull(); },
            10'000));
        camera_->clearRecords();
    }
    const QByteArray metrics = http("GET", url("/metrics")).body;
    EXPECT_TRUE(metrics.contains("nocta_http_abandoned_total ")) << metrics.toStdString();
    const qsizetype at = metrics.indexOf("\nnocta_http_abandoned_total ");
    EXPECT_GE(metrics.mid(at + 28, 10).split('\n').first().toDouble(), 20.0);
    EXPECT_LT(rss(), kRssBoundKiB);
}

}  // namespace
}  // namespace nocta::test

namespace nocta::test {
namespace {

// With a certificate and its key the port speaks HTTPS only: the token never crosses in clear.
TEST_F(HttpFront, ServesHttpsWhenGivenACertificate) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    ASSERT_FALSE(openssl.isEmpty() || curl.isEmpty())
        << "openssl and curl are needed (scripts/install-deps installs them)";
    QProcess make;
    make.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                         "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                         dir_.filePath("key.pem"), "-out", dir_.filePath("cert.pem")});
    ASSERT_TRUE(make.waitForFinished(30'000) && make.exitCode() == 0)
        << make.readAll().toStdString();
    const QString token = file(QStringLiteral("token"), kToken + "\n");
    QFile::setPermissions(token, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(startService("TokenFile=" + token.toUtf8() +
                                 "\nCertificate=" + dir_.filePath("cert.pem").toUtf8() +
                                 "\nKey=" + dir_.filePath("key.pem").toUtf8() + "\n",
                             "[Line gate]\nDevice=" + dir_.filePath("none").toUtf8() + "\n"));
    QProcess get;
    get.start(curl, {"-s", "--cacert", dir_.filePath("cert.pem"),
                     QStringLiteral("https://127.0.0.1:%1/metrics").arg(port_)});
    ASSERT_TRUE(get.waitForFinished(30'000));
    EXPECT_TRUE(get.readAllStandardOutput().contains("nocta_build_info")) << log().toStdString();
    EXPECT_EQ(http("GET", url("/metrics"), {}, {}, 3000).status, 0) << "no plain HTTP there";
}

}  // namespace
}  // namespace nocta::test
