#pragma once

// The real ser2net (the Debian package) in front of a device, on a free port of 127.0.0.1, run
// in the foreground for as long as the object lives:
//
//     nocta::test::Ser2netServer server;
//     ASSERT_TRUE(server.start(camera.linkPath(), Ser2netServer::Rfc2217)) << server.error();
//     // open server.url(), "rfc2217://127.0.0.1:PORT"
//
// The serial side is set up for a pseudo-terminal: "local" keeps ser2net from waiting on modem
// lines a pty does not have. Nothing but 127.0.0.1 is listened on.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

namespace nocta::test {

class Ser2netServer {
public:
    enum Protocol { Rfc2217, RawTcp, TelnetOnly };

    Ser2netServer() = default;
    ~Ser2netServer() { stop(); }
    Ser2netServer(const Ser2netServer&) = delete;
    Ser2netServer& operator=(const Ser2netServer&) = delete;

    // Serves `device` at `baud` 8N1 (RFC 2217 clients set their own speed). `prompt` sets it up
    // as doc/site.md does, so that bytes from the line leave at once (TCP_NODELAY, no character
    // delay); otherwise ser2net batches them as it does by default.
    bool start(const QString& device, Protocol protocol = Rfc2217, bool prompt = false,
               int baud = 9600) {
        stop();
        const QString exe = program();
        if (exe.isEmpty()) {
            error_ = QStringLiteral("ser2net is not installed (scripts/install-deps installs it)");
            return false;
        }
        if (!dir_.isValid()) {
            error_ = QStringLiteral("no temporary directory");
            return false;
        }
        // A port chosen here may be taken by another process before the server binds it; the
        // server then says so and goes on without it, so another port is tried.
        const bool choose = port_ == 0;
        for (int attempt = 0;; ++attempt) {
            if (choose) {
                port_ = freePort();
            }
            const Outcome outcome = launch(exe, device, protocol, prompt, baud);
            if (outcome == Outcome::Listening) {
                break;
            }
            if (outcome == Outcome::PortTaken && choose && attempt < 4) {
                stop();
                continue;
            }
            if (error_.isEmpty()) {
                error_ =
                    QStringLiteral("ser2net does not listen on port %1: %2").arg(port_).arg(log());
            }
            stop();
            return false;
        }
        scheme_ = protocol == RawTcp ? QStringLiteral("tcp") : QStringLiteral("rfc2217");
        return true;
    }

    // The next start() makes a server that packs what comes from the line for `minMs` to
    // `maxMs` milliseconds (ser2net's chardelay-min/-max), as hardware servers' "packing" or
    // "force transmit" settings do; 0 for ser2net's defaults (which gather for up to 20 ms).
    // Not with `prompt`, which sends every byte on at once.
    void setPacking(int minMs, int maxMs) {
        packMinMs_ = minMs;
        packMaxMs_ = maxMs;
    }

    // The line's parity, data size and stop size the next start() sets up, "n81" unless told
    // ("e72": even parity, 7 data bits, 2 stop bits). RFC 2217 clients set their own.
    void setLineFormat(const QByteArray& format) { lineFormat_ = format; }

    // Stops and continues the server's process (SIGSTOP, SIGCONT): a stopped server still
    // takes connections (the system does), but answers nothing.
    void pause(bool stopped) {
        if (running()) {
            ::kill(static_cast<pid_t>(process_->processId()), stopped ? SIGSTOP : SIGCONT);
        }
    }

    // Ends the server (SIGTERM, then SIGKILL): every connection drops.
    void stop() {
        if (!process_) {
            return;
        }
        pause(false);  // a stopped process would not take the SIGTERM until continued
        process_->terminate();
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
        process_.reset();
        // Until the port is free again, a start on it would fail.
        poll([this] { return !listening(); }, 3000);
    }

    bool running() const { return process_ && process_->state() == QProcess::Running; }
    quint16 port() const { return port_; }
    // The port name that reaches the device through this server.
    QString url() const { return QStringLiteral("%1://127.0.0.1:%2").arg(scheme_).arg(port_); }
    QString error() const { return error_; }
    // What the server has logged since the last look.
    QString log() { return process_ ? QString::fromLocal8Bit(process_->readAll()) : QString(); }

    static QString program() {
        return QStandardPaths::findExecutable(QStringLiteral("ser2net"),
                                              {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                               QStringLiteral("/usr/local/sbin")});
    }

    // Waits until no ser2net holds `device`: a server keeps it (and its UUCP lock, which another
    // server refuses the device for: "Device open failure: Object was already in use") for a
    // moment after its client has gone. True when the device is free within `timeoutMs`.
    static bool waitUntilDeviceFree(const QString& device, int timeoutMs = 10'000) {
        return poll(
            [&device] { return !lockedByASerialServer(device) && !openInAnotherProcess(device); },
            timeoutMs);
    }

    // A port of 127.0.0.1 that nothing listens on now.
    static quint16 freePort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

private:
    enum class Outcome { Listening, PortTaken, Failed };

    // Writes the configuration for port_ and starts the server on it.
    Outcome launch(const QString& exe, const QString& device, Protocol protocol, bool prompt,
                   int baud) {
        error_.clear();
        const QString tcp = prompt ? QStringLiteral("tcp(nodelay)") : QStringLiteral("tcp");
        const QString accepter = protocol == Rfc2217  ? QStringLiteral("telnet(rfc2217),") + tcp
                                 : protocol == RawTcp ? tcp
                                                      : QStringLiteral("telnet,") + tcp;
        QByteArray yaml =
            "connection: &camera\n"
            "  accepter: " +
            accepter.toUtf8() + ",127.0.0.1," + QByteArray::number(port_) +
            "\n"
            "  connector: serialdev," +
            QFileInfo(device).absoluteFilePath().toUtf8() + "," + QByteArray::number(baud) +
            lineFormat_ + ",local\n";
        if (prompt) {
            yaml += "  options:\n    chardelay: false\n";
        } else if (packMinMs_ > 0) {
            // A server that packs: bytes from the line wait until it has been quiet for the
            // minimum, and never longer than the maximum, before they go on as one packet.
            yaml += "  options:\n    chardelay: true\n    chardelay-min: " +
                    QByteArray::number(packMinMs_ * 1000) +
                    "\n    chardelay-max: " + QByteArray::number(packMaxMs_ * 1000) + "\n";
        }
        QFile config(dir_.filePath(QStringLiteral("ser2net.yaml")));
        if (!config.open(QIODevice::WriteOnly) || config.write(yaml) != yaml.size()) {
            error_ = QStringLiteral("cannot write ") + config.fileName();
            return Outcome::Failed;
        }
        config.close();
        process_ = std::make_unique<QProcess>();
        process_->setProcessChannelMode(QProcess::MergedChannels);
        // The server goes with the test program, even when that one crashes.
        process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // -d: in the foreground, its log on standard output, shown when it fails.
        process_->start(exe, {QStringLiteral("-d"), QStringLiteral("-c"), config.fileName()});
        if (!process_->waitForStarted(5000)) {
            error_ = QStringLiteral("ser2net did not start: ") + process_->errorString();
            return Outcome::Failed;
        }
        const auto taken = [this] {
            process_->waitForReadyRead(0);  // what it has written so far, without an event loop
            return process_->peek(64 * 1024).contains("Address already in use");
        };
        poll(
            [&] { return listeningHere() || taken() || process_->state() == QProcess::NotRunning; },
            10'000);
        return listeningHere() ? Outcome::Listening
               : taken()       ? Outcome::PortTaken
                               : Outcome::Failed;
    }

    // Waits for `done` without running the caller's events: a server may be stopped from inside
    // a transaction's message pump.
    template <typename Pred>
    static bool poll(Pred done, int timeoutMs) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QThread::msleep(2);
        }
        return true;
    }

    // Whether a UUCP lock file of `device` is there, as ser2net names it: "LCK.." and the path it
    // was given, each '/' made '_' (a device under /dev/ without that part).
    static bool lockedByASerialServer(const QString& device) {
        const QString path = QFileInfo(device).absoluteFilePath();
        QStringList names{path};
        if (path.startsWith(QLatin1String("/dev/"))) {
            names << path.mid(5);
        }
        for (QString name : names) {
            name.replace(QLatin1Char('/'), QLatin1Char('_'));
            for (const char* folder : {"/var/lock", "/run/lock"}) {
                if (QFileInfo::exists(QLatin1String(folder) + QLatin1String("/LCK..") + name)) {
                    return true;
                }
            }
        }
        return false;
    }

    // Whether another process has `device` open: a server lets go of its lock file a moment
    // before it closes the device, and a second server that opens it then is refused.
    static bool openInAnotherProcess(const QString& device) {
        const QString target = QFileInfo(device).canonicalFilePath();
        if (target.isEmpty()) {
            return false;
        }
        const QString self = QString::number(QCoreApplication::applicationPid());
        const QDir proc(QStringLiteral("/proc"));
        for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (pid == self || !pid.front().isDigit()) {
                continue;
            }
            const QDir fds(proc.filePath(pid + QStringLiteral("/fd")));
            for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
                if (fd.symLinkTarget() == target) {
                    return true;
                }
            }
        }
        return false;
    }

    // The inode of the socket listening on the port, from the kernel's table: asked without
    // connecting, since a connection would be served (and hold the device) like any other.
    QByteArray listeningInode() const {
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (!table.open(QIODevice::ReadOnly)) {
            return {};
        }
        const QByteArray local =
            "0100007F:" + QByteArray::number(port_, 16).toUpper().rightJustified(4, '0');
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 9 && fields[1] == local && fields[3] == "0A") {
                return fields[9];
            }
        }
        return {};
    }
    bool listening() const { return !listeningInode().isEmpty(); }

    // Whether it is this server that listens there, not a process that took the port first.
    bool listeningHere() const {
        const QByteArray inode = listeningInode();
        if (inode.isEmpty() || !running()) {
            return false;
        }
        const QString socket = QStringLiteral("socket:[%1]").arg(QString::fromLatin1(inode));
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(process_->processId()));
        for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char target[64] = {};
            const QByteArray path = QFile::encodeName(fds.filePath(fd));
            const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
            if (n > 0 && QString::fromLatin1(target, n) == socket) {
                return true;
            }
        }
        return false;
    }

    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
    int packMinMs_ = 0;
    int packMaxMs_ = 0;
    QByteArray lineFormat_ = "n81";
    QString scheme_;
    QString error_;
};

}  // namespace nocta::test
