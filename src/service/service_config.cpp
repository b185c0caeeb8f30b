/*
 * Turns the text of the service's configuration into a ServiceConfig, or into one ConfigError that
 * names the file, line and key. Reader holds two views of the same bytes: text_ gives the values,
 * lines_ the line numbers for messages. read() hands each section to readService() or readLine()
 * and then checks what only the whole file can show. A step that fails fills error_ through fail()
 * and returns false or an empty optional, which the callers pass up, so no half-read configuration
 * gets out. The token and profile files that the configuration names are read here too.
 */
#include "service/service_config.h"

#include "config/profile_json.h"
#include "config/profile_text.h"
#include "files/bounded_read.h"
#include "protocol/speed_codes.h"
#include "service/ini_lines.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <set>

namespace nocta {

namespace {

// 1048576 bytes, the limit given to readBoundedFile() for the configuration itself and for a
// line's profile.
constexpr qint64 kMaxFileBytes = 1 << 20;
constexpr int kMaxSeconds = 86400;  // PollSeconds, ScanSeconds
// A client's bytes 10 ms apart must never look like a pause, and a minute is already a line
// the service hardly sees.
constexpr int kMinShareQuietMs = 50;
constexpr int kMaxShareQuietMs = 60000;

// A value without the comment that may follow it on its line ("9600   ; the speed").
QString valueText(const QByteArray& raw) {
    // The mark counts only after whitespace, so a file name like cam#1.txt stays whole while "cam
    // #1.txt" is cut to "cam". The trim then removes the blanks left before the comment.
    static const QRegularExpression comment(QStringLiteral("\\s[;#].*$"));
    QString v = QString::fromUtf8(raw);
    v.remove(comment);
    return v.trimmed();
}

// Meant for one read(). error_ holds a single problem, the last one given to fail(), and means
// something only after a method has returned false or an empty optional.
class Reader {
public:
    Reader(const QByteArray& bytes, QString path)
        : text_(bytes), lines_(bytes), path_(std::move(path)) {}

    // Section names match without regard to case, and [Service] may stand before, between or after
    // the lines, because the checks that join sections wait until the loop is done.
    std::variant<ServiceConfig, ConfigError> read() {
        ServiceConfig config;
        std::set<QString> names;
        for (const IniLines::Section& section : lines_.sections()) {
            const QString name = QString::fromUtf8(section.name);
            if (name.compare(QLatin1String("Service"), Qt::CaseInsensitive) == 0) {
                if (!readService(section.name, config)) {
                    return error_;
                }
            } else if (name.startsWith(QLatin1String("Line "), Qt::CaseInsensitive) &&
                       !name.mid(5).trimmed().isEmpty()) {
                LineConfig line;
                // Skips the five characters of "Line " and trims the rest, so extra blanks before
                // the name do not become part of it.
                line.name = name.mid(5).trimmed();
                // The set holds the lowercase form, so "North" and "north" clash, while line.name
                // keeps its spelling. The workers report to the board and the metrics under this
                // name, so two lines cannot share one.
                if (!names.insert(line.name.toLower()).second) {
                    fail(section.line, name,
                         QStringLiteral("a second line named \"%1\"").arg(line.name));
                    return error_;
                }
                if (!readLine(section.name, line)) {
                    return error_;
                }
                config.lines.push_back(std::move(line));
            } else {
                fail(section.line, name,
                     QStringLiteral("unknown section: only [Service] and [Line NAME] belong here"));
                return error_;
            }
        }
        if (config.lines.empty()) {
            fail(0, QString(),
                 QStringLiteral("no [Line NAME] section: the service would watch nothing"));
            return error_;
        }
        if (!config.listenAddress.isLoopback() && config.token.isEmpty()) {
            fail(lines_.keyLine("Service", "Listen"), QStringLiteral("Service/Listen"),
                 QStringLiteral(
                     "%1 is not a loopback address: a TokenFile is needed to listen there")
                     .arg(config.listenAddress.toString()));
            return error_;
        }
        return config;
    }

private:
    // Each key of the section once: unknown ones are refused, so a typing error is not ignored.
    bool knownKeys(const QByteArray& section, std::initializer_list<const char*> known) {
        // Case is ignored: "pollseconds" passes for PollSeconds, while "PollSecond" is refused
        // with the line it stands on.
        for (const auto& [key, value] : text_.keys(section)) {
            bool ok = false;
            for (const char* k : known) {
                ok = ok || key.compare(k, Qt::CaseInsensitive) == 0;
            }
            if (!ok) {
                fail(lines_.keyLine(section, key), QString::fromUtf8(section + '/' + key),
                     QStringLiteral("unknown key"));
                return false;
            }
        }
        return true;
    }

    // An empty optional means the key is absent; an empty string means it is there without a
    // value. The callers tell the two apart: an absent TokenFile is fine, an empty one is an
    // error.
    std::optional<QString> value(const QByteArray& section, const char* key) const {
        const auto raw = text_.value(section, key);
        if (!raw) {
            return std::nullopt;
        }
        return valueText(*raw);
    }

    // Returns false in every case, so a bool method can end with `return wrong(...)`; seconds()
    // and flag() drop the result and return an empty optional. It looks up the key's own line, so
    // for a required key that is missing the callers use fail() with the section's line.
    bool wrong(const QByteArray& section, const char* key, const QString& message) {
        fail(lines_.keyLine(section, key), QString::fromUtf8(section) + '/' + QLatin1String(key),
             message);
        return false;
    }

    // Relative names count from the configuration file's directory, not from the process's working
    // directory: with /etc/nocta/service.ini, "token" becomes /etc/nocta/token. An absolute name
    // stays as it is.
    QString resolved(const QString& file) const {
        return QDir(QFileInfo(path_).absolutePath()).absoluteFilePath(file);
    }

    static std::optional<std::pair<QHostAddress, quint16>> hostPort(const QString& text) {
        static const QRegularExpression form(QStringLiteral("^\\[?([^\\[\\]]+)\\]?:(\\d{1,5})$"));
        const auto m = form.match(text);
        const QHostAddress address(m.hasMatch() ? m.captured(1) : QString());
        const int port = m.hasMatch() ? m.captured(2).toInt() : 0;
        // Host names are not looked up, so "localhost:8470" gives a null address and is refused,
        // as is text that does not fit the form. Five digits can reach 99999, hence the test on
        // the port, which also keeps the cast below from cutting it.
        if (address.isNull() || port > 65535) {
            return std::nullopt;
        }
        return std::pair{address, static_cast<quint16>(port)};
    }

    bool readShare(const QByteArray& s, LineConfig& line) {
        // An empty Share counts as no share and leaves shareAddress unset.
        if (const auto share = value(s, "Share"); share && !share->isEmpty()) {
            const auto address = hostPort(*share);
            // Port 0 passes hostPort() and is accepted for Listen, where the system then picks a
            // port, but a share has to name its own.
            if (!address || address->second == 0) {
                return wrong(
                    s, "Share",
                    QStringLiteral("\"%1\" is not ADDRESS:PORT (127.0.0.1:4101)").arg(*share));
            }
            line.shareAddress = address->first;
            line.sharePort = address->second;
        }
        // Checked even when the line has no Share, so a bad number does not lie unnoticed until
        // one is added.
        if (const auto quiet = value(s, "ShareQuietMs")) {
            bool ok = false;
            const int ms = quiet->toInt(&ok);
            if (!ok || ms < kMinShareQuietMs || ms > kMaxShareQuietMs) {
                return wrong(s, "ShareQuietMs",
                             QStringLiteral("\"%1\" is not a number of milliseconds from %2 to %3")
                                 .arg(*quiet)
                                 .arg(kMinShareQuietMs)
                                 .arg(kMaxShareQuietMs));
            }
            line.shareQuietMs = ms;
        }
        return true;
    }

    // Keys left out keep the values that ServiceConfig starts with.
    bool readService(const QByteArray& s, ServiceConfig& config) {
        if (!knownKeys(s, {"Listen", "TokenFile", "Names"})) {
            return false;
        }
        if (const auto listen = value(s, "Listen")) {
            const auto address = hostPort(*listen);
            if (!address) {
                return wrong(
                    s, "Listen",
                    QStringLiteral("\"%1\" is not ADDRESS:PORT (127.0.0.1:8470, [::1]:8470)")
                        .arg(*listen));
            }
            config.listenAddress = address->first;
            config.listenPort = address->second;
        }
        if (const auto file = value(s, "TokenFile")) {
            // Not taken as "no token", as an empty Share or Profile is taken for none: the service
            // would otherwise run without the token its configuration asks for.
            if (file->isEmpty()) {
                return wrong(s, "TokenFile",
                             QStringLiteral("empty: name the file that holds the token"));
            }
            config.tokenFile = resolved(*file);
            QByteArray bytes;
            QString why;
            // Any result but Read is a failure. `why` may come back empty, and the message then
            // says that there is no such file.
            if (readBoundedFile(config.tokenFile, 1 << 20, bytes, why) != FileRead::Read) {
                return wrong(s, "TokenFile",
                             QStringLiteral("cannot read %1: %2")
                                 .arg(config.tokenFile,
                                      why.isEmpty() ? QStringLiteral("no such file") : why));
            }
            // Drops the line end that usually follows a token in its file; without this the token
            // would have to be sent with it. A file of nothing but whitespace ends in the error
            // below.
            config.token = bytes.trimmed();
            if (config.token.isEmpty()) {
                return wrong(s, "TokenFile",
                             QStringLiteral("%1 holds no token").arg(config.tokenFile));
            }
        }
        if (const auto names = value(s, "Names")) {
            // Only the path is kept. The file is not opened here, so a missing one is no error at
            // this point.
            config.namesFile = names->isEmpty() ? QString() : resolved(*names);
        }
        return true;
    }

    // A whole number of seconds from 1 to a day; `byDefault` without the key.
    std::optional<int> seconds(const QByteArray& s, const char* key, int byDefault) {
        const auto v = value(s, key);
        if (!v) {
            return byDefault;
        }
        bool ok = false;
        // toInt() wants a whole number that fits an int: "90s", "1.5" and an overlong row of
        // digits leave ok false. 1 and 86400 are accepted, 0 and 86401 are not.
        const int n = v->toInt(&ok);
        if (!ok || n < 1 || n > kMaxSeconds) {
            wrong(s, key,
                  QStringLiteral("\"%1\" is not a number of seconds from 1 to %2")
                      .arg(*v)
                      .arg(kMaxSeconds));
            return std::nullopt;
        }
        return n;
    }

    // Strict: "true" or "yes" is an error, not a silent false. The result has three states, so a
    // caller must test whether there is a value before it uses the flag.
    std::optional<bool> flag(const QByteArray& s, const char* key, bool byDefault) {
        const auto v = value(s, key);
        if (!v) {
            return byDefault;
        }
        if (*v == QLatin1String("0") || *v == QLatin1String("1")) {
            return *v == QLatin1String("1");
        }
        wrong(s, key, QStringLiteral("\"%1\" is neither 0 nor 1").arg(*v));
        return std::nullopt;
    }

    // The order of steps matters twice: line.addressed is stored before readCameras(), which
    // branches on it, and readCameras() sets line.scan before ScanSeconds is judged. The intervals
    // already in `line` serve as the defaults for their keys.
    bool readLine(const QByteArray& s, LineConfig& line) {
        if (!knownKeys(s, {"Device", "Speed", "RS485", "Addressed", "Cameras", "PollSeconds",
                           "ScanSeconds", "Profile", "Share", "ShareQuietMs"})) {
            return false;
        }
        const auto device = value(s, "Device");
        if (!device || device->isEmpty()) {
            // A missing key has no line of its own, so the message points at the section's
            // heading; an empty one points at the key.
            if (!device) {
                fail(
                    lines_.sectionLine(s), QString::fromUtf8(s) + QStringLiteral("/Device"),
                    QStringLiteral("missing: the line's port (/dev/ttyUSB0, rfc2217://host:port)"));
                return false;
            }
            return wrong(s, "Device", QStringLiteral("empty: name the line's port"));
        }
        line.device = *device;
        if (const auto speed = value(s, "Speed")) {
            bool ok = false;
            const int baud = speed->toInt(&ok);
            // Being a number is not enough: speedCode() must know the speed as one of the
            // camera's.
            if (!ok || !speedCode(baud)) {
                return wrong(
                    s, "Speed",
                    QStringLiteral("\"%1\" is not a speed of the camera (9600, 57600, 115200, "
                                   "230400, 460800, 921600)")
                        .arg(*speed));
            }
            line.speed = baud;
        }
        const auto rs485 = flag(s, "RS485", false);
        const auto addressed = flag(s, "Addressed", false);
        // Asks whether both values could be read, not whether they are set: RS485=0 passes this
        // test.
        if (!rs485 || !addressed) {
            return false;
        }
        line.rs485 = *rs485;
        line.addressed = *addressed;
        if (!readCameras(s, line)) {
            return false;
        }
        const auto poll = seconds(s, "PollSeconds", line.pollSeconds);
        if (!poll) {
            return false;
        }
        line.pollSeconds = *poll;
        // A worker scans only when line.scan is set, so an interval beside fixed addresses would
        // do nothing. It is refused rather than ignored.
        if (!line.scan && value(s, "ScanSeconds")) {
            return wrong(s, "ScanSeconds",
                         QStringLiteral("only with Cameras=scan: these addresses are fixed"));
        }
        const auto scan = seconds(s, "ScanSeconds", line.scanSeconds);
        if (!scan) {
            return false;
        }
        line.scanSeconds = *scan;
        if (!readShare(s, line)) {
            return false;
        }
        // The profile is read and parsed along with the configuration, so a faulty one shows up
        // before the first poll. The worker later compares each good readback with it.
        if (const auto profile = value(s, "Profile"); profile && !profile->isEmpty()) {
            line.profilePath = resolved(*profile);
            QByteArray bytes;
            QString why;
            if (readBoundedFile(line.profilePath, kMaxFileBytes, bytes, why) != FileRead::Read) {
                return wrong(s, "Profile",
                             QStringLiteral("cannot read %1: %2")
                                 .arg(line.profilePath,
                                      why.isEmpty() ? QStringLiteral("no such file") : why));
            }
            // The result holds either the profile or the problem, so once the problem is ruled out
            // std::get() below cannot throw.
            auto parsed = parseProfile(bytes);
            if (const auto* problem = std::get_if<ProfileProblem>(&parsed)) {
                return wrong(
                    s, "Profile",
                    QStringLiteral("%1: %2").arg(line.profilePath, describeProblem(*problem)));
            }
            line.profile = std::get<SettingsProfile>(parsed);
        }
        return true;
    }

    // Ends in one of three ways: address 0 alone on an unaddressed line, an empty list with
    // line.scan set, or the listed addresses without repeats.
    bool readCameras(const QByteArray& s, LineConfig& line) {
        const auto cameras = value(s, "Cameras");
        if (!line.addressed) {
            // Leaving the key out and writing "0" mean the same here; anything else, an empty
            // value included, is refused.
            if (cameras && *cameras != QLatin1String("0")) {
                return wrong(s, "Cameras",
                             QStringLiteral("\"%1\" with Addressed=0: an unaddressed line has one "
                                            "camera; leave Cameras out")
                                 .arg(*cameras));
            }
            line.cameras = {0};
            return true;
        }
        if (!cameras || cameras->isEmpty()) {
            if (!cameras) {
                fail(lines_.sectionLine(s), QString::fromUtf8(s) + QStringLiteral("/Cameras"),
                     QStringLiteral(
                         "missing: with Addressed=1 name the addresses (3,5-9) or \"scan\""));
                return false;
            }
            return wrong(s, "Cameras",
                         QStringLiteral("empty: name the addresses (3,5-9) or \"scan\""));
        }
        if (cameras->compare(QLatin1String("scan"), Qt::CaseInsensitive) == 0) {
            // line.cameras stays empty: the worker starts without cameras, and its first complete
            // scan fills the list.
            line.scan = true;
            return true;
        }
        std::set<int> seen;
        for (const QString& part : cameras->split(QLatin1Char(','))) {
            const QStringList ends = part.trimmed().split(QLatin1Char('-'));
            bool okLow = false;
            // A single number has no second half, so okHigh starts out true and high takes low's
            // value: "3" is 3 to 3, "5-9" is 5 to 9. "7-" and "-7" each leave an empty half that
            // toInt() rejects, and so does the empty part after a trailing comma.
            bool okHigh = ends.size() == 1;
            const int low = ends[0].trimmed().toInt(&okLow);
            const int high = ends.size() == 2 ? ends[1].trimmed().toInt(&okHigh) : low;
            if (ends.size() > 2 || !okLow || !okHigh || low < 0 || high > 255 || low > high) {
                return wrong(s, "Cameras",
                             QStringLiteral("\"%1\" is not an address from 0 to 255 or a range A-B")
                                 .arg(part.trimmed()));
            }
            // The counter is an int on purpose: an 8-bit one would wrap from 255 to 0, and a range
            // ending at 255 would never finish.
            for (int a = low; a <= high; ++a) {
                // Repeats are dropped and the order of the file is kept: "5-7,3,6" gives 5, 6, 7,
                // 3, which is also the order in which the worker polls.
                if (seen.insert(a).second) {
                    line.cameras.push_back(static_cast<std::uint8_t>(a));
                }
            }
        }
        return true;
    }

    // Overwrites whatever error_ held. The key is written as "Section/Key", or as the section
    // alone; ConfigError::text() splits it at the slash.
    void fail(int line, const QString& key, const QString& message) {
        error_.file = path_;
        error_.line = line;
        error_.key = key;
        error_.message = message;
    }

    ProfileText text_;
    IniLines lines_;
    QString path_;
    ConfigError error_;
};

}  // namespace

QString ConfigError::text() const {
    QString out = file;
    if (line > 0) {
        out += QLatin1Char(':') + QString::number(line);
    }
    out += QStringLiteral(": ");
    if (!key.isEmpty()) {
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        out += slash < 0 ? QStringLiteral("[%1]: ").arg(key)
                         : QStringLiteral("[%1] %2: ").arg(key.left(slash), key.mid(slash + 1));
    }
    return out + message;
}

// `path` need not be a file that was read: it appears in messages and is the base for relative
// names. The token and profile files are still read from disk.
std::variant<ServiceConfig, ConfigError> parseServiceConfig(const QByteArray& bytes,
                                                            const QString& path) {
    return Reader(bytes, path).read();
}

std::variant<ServiceConfig, ConfigError> loadServiceConfig(const QString& path) {
    QByteArray bytes;
    QString why;
    // A file that cannot be read gives an error with no key, since there is no text yet to point
    // into.
    if (readBoundedFile(path, kMaxFileBytes, bytes, why) != FileRead::Read) {
        ConfigError e;
        e.file = path;
        e.message = QStringLiteral("cannot read the configuration: %1")
                        .arg(why.isEmpty() ? QStringLiteral("no such file") : why);
        return e;
    }
    return parseServiceConfig(bytes, path);
}

}  // namespace nocta
