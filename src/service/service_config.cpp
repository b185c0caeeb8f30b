/*
 * Turns the service's INI text into a ServiceConfig, or into the first error found, with its place
 * in the file. loadServiceConfig reads the file and hands the bytes to parseServiceConfig, which
 * runs a Reader over them and then settles where state and journal go. The Reader takes the
 * sections in file order and checks each key as it reads it; what depends on the finished service
 * settings is checked after the last section. Doubtful but usable settings become warnings in the
 * result and do not stop the load.
 */
#include "service/service_config.h"

#include "config/profile_json.h"
#include "files/bounded_read.h"
#include "link/network_port.h"
#include "protocol/address_list.h"
#include "protocol/speed_codes.h"
#include "service/ini_document.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QRegularExpression>

#include <map>
#include <set>

#include <sys/stat.h>

namespace nocta {

namespace {

// Caps EnforceSeconds, EnforceHoldSeconds and PictureSeconds too; the last two may also be 0.
constexpr int kMaxSeconds = 86400;  // PollSeconds, ScanSeconds, FrameMaxSeconds
// A client's bytes 10 ms apart must never look like a pause, and a minute is already a line
// the service hardly sees.
constexpr int kMinShareQuietMs = 50;
constexpr int kMaxShareQuietMs = 60000;

// The device a line opens, as the system sees it: a local path with its links followed, a
// network port by its host and port (RFC 2217 or raw, it is one server's port).
QString deviceIdentity(const QString& device) {
    if (isNetworkPortName(device)) {
        if (const auto port = parseNetworkPort(device)) {
            return QStringLiteral("net:%1:%2").arg(port->host.toLower()).arg(port->port);
        }
        // readLine refuses a network name that does not parse before this is called, so this is
        // only a fallback.
        return device;
    }
    const QFileInfo info(device);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, such as an unplugged adapter; the
    // cleaned absolute path then stands in. With the adapter present, a link to /dev/ttyUSB0 and
    // /dev/ttyUSB0 itself give the same identity.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Reads one configuration and is then done with: the error, the warnings and the line of Listen
// gather in it during read(). Its bool methods return false once the error is recorded, so a
// caller just passes the false on. From whole(), flag() and seconds() an empty optional means the
// same, but from value() it means that the key is absent.
class Reader : IniFields {
public:
    explicit Reader(QString path) : IniFields(std::move(path)) {}

    std::variant<ServiceConfig, ConfigError> read(const QByteArray& bytes) {
        auto ini = readIni(bytes);
        if (const auto* problem = std::get_if<IniProblem>(&ini)) {
            // The place is written SECTION/KEY, or as whichever of the two is known.
            QString key = problem->section;
            if (!problem->key.isEmpty()) {
                key = key.isEmpty() ? problem->key : key + QLatin1Char('/') + problem->key;
            }
            fail(problem->line, key, problem->message);
            return error_;
        }
        ServiceConfig config;
        // Line names are held in lower case, so "North" and "north" count as the same line, while
        // the configuration keeps the spelling of the file.
        std::set<QString> names;
        std::map<QString, std::pair<QString, int>> devices;  // identity: line name, line number
        const IniSection* service = nullptr;
        for (const IniSection& section : std::get<std::vector<IniSection>>(ini)) {
            const QString& name = section.name;
            if (name.compare(QLatin1String("Service"), Qt::CaseInsensitive) == 0) {
                if (service != nullptr) {
                    fail(section.line, name,
                         QStringLiteral("a second [Service] section (the first is at line %1)")
                             .arg(service->line));
                    return error_;
                }
                // The pointer goes into the parsed list, which stays unchanged through the loop.
                // It serves to spot a second [Service] and to name the line of the first.
                service = &section;
                if (!readService(section, config)) {
                    return error_;
                }
            } else if (name.startsWith(QLatin1String("Line "), Qt::CaseInsensitive) &&
                       !name.mid(5).trimmed().isEmpty()) {
                // The prefix is five characters with its blank: "Line North" gives the name
                // "North". A prefix with no name after it falls through to the unknown section
                // error.
                LineConfig line;
                line.name = name.mid(5).trimmed();
                if (!names.insert(line.name.toLower()).second) {
                    fail(section.line, name,
                         QStringLiteral("a second line named \"%1\"").arg(line.name));
                    return error_;
                }
                if (!readLine(section, line)) {
                    return error_;
                }
                // Two lines on one device would fight for it, the second never opening.
                const auto [it, fresh] = devices.try_emplace(deviceIdentity(line.device), line.name,
                                                             section.find("Device")->line);
                // try_emplace left the earlier entry in place, so `it` holds the name and line
                // number of the first line on this device. The Device entry exists by now, because
                // readLine refuses a section without one.
                if (!fresh) {
                    wrong(section, "Device",
                          QStringLiteral("%1 is the device of line %2 too (line %3)")
                              .arg(line.device, it->second.first)
                              .arg(it->second.second));
                    return error_;
                }
                config.lines.push_back(std::move(line));
            } else {
                fail(section.line, name,
                     QStringLiteral("unknown section: only [Service] and [Line NAME] belong here"));
                return error_;
            }
        }
        // The token file's warning went straight into the configuration, so it comes before the
        // ones gathered here.
        config.warnings << warnings_;
        // Only a warning: a configuration without lines still loads.
        if (config.lines.empty()) {
            config.warnings << QStringLiteral(
                                   "%1: no [Line NAME] section: the service watches nothing")
                                   .arg(path_);
        }
        // Done after the loop, so [Service] may stand anywhere in the file, and a file without
        // that section has its default address judged in the same way. Beyond loopback, tokens are
        // required, while a missing certificate only warns.
        if (!config.listenAddress.isLoopback()) {
            if (config.tokens.empty()) {
                fail(listenLine_, QStringLiteral("Service/Listen"),
                     QStringLiteral(
                         "%1 is not a loopback address: a TokenFile is needed to listen there")
                         .arg(config.listenAddress.toString()));
                return error_;
            }
            if (config.certificatePem.isEmpty()) {
                config.warnings << QStringLiteral(
                                       "Listen=%1 is not a loopback address and there is no "
                                       "Certificate: the token "
                                       "crosses the network in the clear")
                                       .arg(config.listenAddress.toString());
            }
        }
        return config;
    }

private:
    // The brackets are optional and the last colon divides host from port: "[::1]:8470" gives ::1
    // and 8470. Five digits can reach 99999, hence the test against 65535. A host name gives a
    // null address and is refused, since nothing is looked up. Port 0 passes, and callers that
    // cannot use it must refuse it themselves.
    static std::optional<std::pair<QHostAddress, quint16>> hostPort(const QString& text) {
        static const QRegularExpression form(QStringLiteral("^\\[?([^\\[\\]]+)\\]?:(\\d{1,5})$"));
        const auto m = form.match(text);
        const QHostAddress address(m.hasMatch() ? m.captured(1) : QString());
        const int port = m.hasMatch() ? m.captured(2).toInt() : 0;
        if (address.isNull() || port > 65535) {
            return std::nullopt;
        }
        return std::pair{address, static_cast<quint16>(port)};
    }

    // An address a listening socket of this host can take: any, loopback, or one of its own.
    // An IPv4 address written as IPv6 ([::ffff:127.0.0.1]) is refused with the form to write.
    static QString notListenable(const QHostAddress& address) {
        bool isV4 = false;
        const quint32 v4 = address.toIPv4Address(&isV4);
        if (isV4 && address.protocol() == QAbstractSocket::IPv6Protocol) {
            return QStringLiteral("%1 is an IPv4 address written as IPv6: write it as %2")
                .arg(address.toString(), QHostAddress(v4).toString());
        }
        if (address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6 ||
            address.isLoopback()) {
            return {};
        }
        // Qt lists the addresses of interfaces that are up at this moment, so an address that
        // appears later is refused now. The strict comparison keeps an IPv4 address from matching
        // its IPv6 form.
        for (const QHostAddress& own : QNetworkInterface::allAddresses()) {
            if (own.isEqual(address, QHostAddress::StrictConversion)) {
                return {};
            }
        }
        return QStringLiteral("%1 is not an address of this host").arg(address.toString());
    }

    // An absent key succeeds and leaves `address` and `port` as the caller set them, which is how
    // the defaults survive. Both are written only after every check has passed.
    bool readListen(const IniSection& s, const char* key, QHostAddress& address, quint16& port,
                    const QString& example) {
        const auto text = value(s, key);
        if (!text) {
            return true;
        }
        const auto parsed = hostPort(*text);
        if (!parsed) {
            return wrong(s, key,
                         QStringLiteral("\"%1\" is not ADDRESS:PORT (%2)").arg(*text, example));
        }
        if (const QString why = notListenable(parsed->first); !why.isEmpty()) {
            return wrong(s, key, why);
        }
        address = parsed->first;
        port = parsed->second;
        return true;
    }

    // ShareRemote is read first because it decides whether an address beyond loopback is an error
    // or a warning. An empty Share counts as none.
    bool readShare(const IniSection& s, LineConfig& line) {
        const auto remote = flag(s, "ShareRemote", false);
        if (!remote) {
            return false;
        }
        line.shareRemote = *remote;
        if (const auto share = value(s, "Share"); share && !share->isEmpty()) {
            QHostAddress address;
            quint16 port = 0;
            if (!readListen(s, "Share", address, port, QStringLiteral("127.0.0.1:4101"))) {
                return false;
            }
            // hostPort lets 0 through, but the system would then choose the port, and no client
            // could be told it beforehand.
            if (port == 0) {
                return wrong(
                    s, "Share",
                    QStringLiteral("\"%1\" is not ADDRESS:PORT (127.0.0.1:4101)").arg(*share));
            }
            if (!address.isLoopback()) {
                if (!line.shareRemote) {
                    return wrong(s, "Share",
                                 QStringLiteral("%1 is not a loopback address: the share port "
                                                "hands raw control of the line to anyone who "
                                                "connects, with no password; reach it over SSH "
                                                "(ssh -L), or say ShareRemote=yes")
                                     .arg(address.toString()));
                }
                warnings_ << QStringLiteral(
                                 "line %1: the share port %2:%3 is open beyond loopback "
                                 "(ShareRemote=yes): whoever reaches it controls the line")
                                 .arg(line.name, address.toString())
                                 .arg(port);
            }
            line.shareAddress = address;
            line.sharePort = port;
        } else if (line.shareRemote) {
            // ShareRemote=yes without a share port has nothing to open, so it is refused and not
            // ignored.
            return wrong(s, "ShareRemote", QStringLiteral("only with Share=ADDRESS:PORT"));
        }
        // Read with or without a Share, so a value out of range is an error in both cases.
        const auto quiet = whole(s, "ShareQuietMs", line.shareQuietMs, kMinShareQuietMs,
                                 kMaxShareQuietMs, "milliseconds");
        if (!quiet) {
            return false;
        }
        line.shareQuietMs = *quiet;
        return true;
    }

    bool readTokens(const IniSection& s, ServiceConfig& config) {
        QByteArray bytes;
        if (!readFile(s, "TokenFile", config.tokenFile, bytes)) {
            return false;
        }
        // No TokenFile leaves the token list empty; whether that is acceptable depends on the
        // listen address and is decided at the end of read().
        if (config.tokenFile.isEmpty()) {
            return true;
        }
        auto tokens = parseTokenFile(bytes);
        // Done before the result is looked at, so the buffer is zeroed for a refused file as well.
        bytes.fill('\0');
        if (const auto* why = std::get_if<QString>(&tokens)) {
            return wrong(s, "TokenFile", QStringLiteral("%1: %2").arg(config.tokenFile, *why));
        }
        config.tokens = std::get<std::vector<ApiToken>>(std::move(tokens));
        // As ssh says of a private key others may read.
        struct stat st {};
        // The mask is 077 without the group's read bit, so 037. Mode 0640 leaves nothing under it
        // and passes; 0644 leaves 04 and warns, with the mode printed as four octal digits. When
        // stat fails, the warning is left out and the tokens stand.
        if (::stat(QFile::encodeName(config.tokenFile).constData(), &st) == 0 &&
            (st.st_mode & (S_IRWXG | S_IRWXO) & ~S_IRGRP) != 0) {
            config.warnings << QStringLiteral(
                                   "%1 can be read by others (mode %2): make it 0600, or 0640 "
                                   "to the service's group")
                                   .arg(config.tokenFile)
                                   .arg(st.st_mode & 0777, 4, 8, QLatin1Char('0'));
        }
        return true;
    }

    bool readService(const IniSection& s, ServiceConfig& config) {
        // Unknown keys are refused before a single value is read, so a misspelt key is an error
        // and not a silent default.
        if (!knownKeys(s, serviceKeys())) {
            return false;
        }
        if (const auto journal = value(s, "Journal")) {
            config.journalFile = journal->isEmpty() ? QString() : resolved(*journal);
            // Marks that the file has spoken, even with an empty value. Without it
            // parseServiceConfig could not tell "no journal" from "not said" and would put in the
            // default path.
            config.journalFromFile = true;
        }
        const auto keep = whole(s, "JournalKeep", config.journalKeep, 0, 100, "old files");
        if (!keep) {
            return false;
        }
        config.journalKeep = *keep;
        if (const auto v = value(s, "JournalMaxBytes")) {
            // In bytes, or in MiB with the suffix M.
            bool ok = false;
            // A copy to cut the suffix from; *v stays whole, so that the message can quote what
            // was written. "16M" becomes 16 and then 16777216 bytes.
            QString text = *v;
            const bool mib = text.endsWith(QLatin1Char('M'), Qt::CaseInsensitive);
            if (mib) {
                text.chop(1);
            }
            const qint64 n = text.toLongLong(&ok) * (mib ? 1 << 20 : 1);
            // The upper end is 4096 times 1048576, 4294967296 bytes, more than an int holds, hence
            // the shift in qint64. Text that is no number leaves `ok` false.
            if (!ok || n < 4096 || n > (qint64{4096} << 20)) {
                return wrong(
                    s, "JournalMaxBytes",
                    QStringLiteral("\"%1\" is not a size from 4096 bytes to 4096M").arg(*v));
            }
            config.journalMaxBytes = n;
        }
        if (const auto state = value(s, "State")) {
            // An empty State reads like an absent one: parseServiceConfig then falls back to the
            // environment.
            config.stateDirectory = state->isEmpty() ? QString() : resolved(*state);
        }
        if (const IniEntry* e = s.find("Listen")) {
            // Kept for read(), which reports a listen address that needs tokens after this section
            // has been left.
            listenLine_ = e->line;
        }
        if (!readListen(s, "Listen", config.listenAddress, config.listenPort,
                        QStringLiteral("127.0.0.1:8470, [::1]:8470")) ||
            !readTokens(s, config) ||
            !readFile(s, "Certificate", config.certificateFile, config.certificatePem) ||
            !readFile(s, "Key", config.keyFile, config.keyPem)) {
            return false;
        }
        // True when just one of the two is named; the error then points at the one that is there,
        // since the other has no line to show.
        if (config.certificateFile.isEmpty() != config.keyFile.isEmpty()) {
            return wrong(s, config.keyFile.isEmpty() ? "Certificate" : "Key",
                         QStringLiteral("Certificate and Key go together: name both PEM files"));
        }
        if (const auto names = value(s, "Names")) {
            config.namesFile = names->isEmpty() ? QString() : resolved(*names);
        }
        return true;
    }

    // A whole number of seconds from 1 to a day; `byDefault` without the key.
    std::optional<int> seconds(const IniSection& s, const char* key, int byDefault) {
        return whole(s, key, byDefault, 1, kMaxSeconds, "seconds");
    }

    // Profile itself is read later, in readLine, so here only the presence of its key can be
    // tested. The hold may be 0 for no wait at all, while EnforceSeconds starts at 1.
    bool readEnforce(const IniSection& s, LineConfig& line) {
        const auto enforce = flag(s, "Enforce", false);
        if (!enforce) {
            return false;
        }
        line.enforce = *enforce;
        if (line.enforce && !s.find("Profile")) {
            return wrong(s, "Enforce", QStringLiteral("needs the Profile to put back"));
        }
        const auto every = seconds(s, "EnforceSeconds", line.enforceSeconds);
        const auto hold =
            whole(s, "EnforceHoldSeconds", line.enforceHoldSeconds, 0, kMaxSeconds, "seconds");
        if (!every || !hold) {
            return false;
        }
        line.enforceSeconds = *every;
        line.enforceHoldSeconds = *hold;
        return true;
    }

    bool readPicture(const IniSection& s, LineConfig& line) {
        // Zero is allowed here, as it is not in seconds(), whose name this variable hides inside
        // the method.
        const auto seconds = whole(s, "PictureSeconds", 0, 0, kMaxSeconds, "seconds");
        const auto rows = whole(s, "PictureRows", line.pictureRows, 1, 288, "rows");
        const auto keep = whole(s, "PictureKeep", line.pictureKeep, 0, 10000, "frames");
        if (!seconds || !rows || !keep) {
            return false;
        }
        line.pictureSeconds = *seconds;
        line.pictureRows = *rows;
        line.pictureKeep = *keep;
        std::vector<std::pair<QString, QString>> thresholds;
        // The thresholds are picked from all the entries of the section and handed over together,
        // with the key as written, so that a problem can be traced back to its entry.
        for (const IniEntry& e : s.entries) {
            if (findThreshold(e.key) != nullptr &&
                e.key.startsWith(QLatin1String("Picture"), Qt::CaseInsensitive)) {
                thresholds.emplace_back(e.key, e.value);
            }
        }
        auto read = readThresholds(thresholds);
        if (const auto* problem = std::get_if<ThresholdProblem>(&read)) {
            // The problem carries only a key; the line comes from the entry of that name, or from
            // the section when none is found.
            const IniEntry* e = s.find(problem->key.toUtf8().constData());
            fail(e != nullptr ? e->line : s.line, s.name + QLatin1Char('/') + problem->key,
                 problem->message);
            return false;
        }
        line.thresholds = std::get<PictureThresholds>(read);
        return true;
    }

    // The order matters: Addressed has to be known before readCameras, and readCameras sets
    // `scan`, which the test of the Scan keys needs. The profile comes last. On false the caller
    // drops the half-filled `line`.
    bool readLine(const IniSection& s, LineConfig& line) {
        if (!knownKeys(s, lineKeys())) {
            return false;
        }
        const auto device = value(s, "Device");
        // An absent key has no line of its own, so the error takes the section's; an empty one is
        // reported at its entry.
        if (!device) {
            fail(s.line, s.name + QStringLiteral("/Device"),
                 QStringLiteral("missing: the line's port (/dev/ttyUSB0, rfc2217://host:port)"));
            return false;
        }
        if (device->isEmpty()) {
            return wrong(s, "Device", QStringLiteral("empty: name the line's port"));
        }
        // Only network names are checked for form. A local path is taken as it is, even if nothing
        // is there yet, because the worker keeps trying to open its port.
        if (QString why; isNetworkPortName(*device) && !parseNetworkPort(*device, &why)) {
            return wrong(s, "Device", why);
        }
        line.device = *device;
        if (const auto speed = value(s, "Speed")) {
            bool ok = false;
            const int baud = speed->toInt(&ok);
            // A number is not enough: it must also be a speed that has a code in the camera's
            // protocol.
            if (!ok || !speedCode(baud)) {
                return wrong(s, "Speed",
                             QStringLiteral("\"%1\" is not a speed of the camera (%2)")
                                 .arg(*speed, lineSpeedsText()));
            }
            line.speed = baud;
        }
        const auto rs485 = flag(s, "RS485", false);
        const auto addressed = flag(s, "Addressed", false);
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
        // Fixed addresses leave nothing to scan, so even an empty value for either key is refused.
        for (const char* key : {"ScanSeconds", "ScanAddresses"}) {
            if (!line.scan && value(s, key)) {
                return wrong(s, key,
                             QStringLiteral("only with Cameras=scan: these addresses are fixed"));
            }
        }
        const auto scan = seconds(s, "ScanSeconds", line.scanSeconds);
        if (!scan) {
            return false;
        }
        line.scanSeconds = *scan;
        if (const auto text = value(s, "ScanAddresses")) {
            const auto range = readAddressRange(*text);
            if (!range) {
                return wrong(s, "ScanAddresses",
                             QStringLiteral("\"%1\" is not a range of addresses A-B within 0-255")
                                 .arg(*text));
            }
            line.scanAddresses = *range;
        }
        const auto frameMax = seconds(s, "FrameMaxSeconds", line.frameMaxSeconds);
        if (!frameMax) {
            return false;
        }
        line.frameMaxSeconds = *frameMax;
        if (!readShare(s, line) || !readPicture(s, line) || !readEnforce(s, line)) {
            return false;
        }
        QByteArray bytes;
        if (!readFile(s, "Profile", line.profilePath, bytes)) {
            return false;
        }
        // Identifies the settings of this line. Keys are put in lower case and the entries sorted,
        // so reordering them or changing a key's case leaves it the same: "Speed=9600" goes in as
        // "speed=9600". A changed value alters it. The profile's raw bytes are hashed too, so an
        // edit of that file shows although its path stays the same. The line's name is not part of
        // it.
        QCryptographicHash fingerprint(QCryptographicHash::Sha256);
        QStringList entries;
        for (const IniEntry& e : s.entries) {
            entries << e.key.toLower() + QLatin1Char('=') + e.value;
        }
        entries.sort();
        fingerprint.addData(entries.join(QLatin1Char('\n')).toUtf8());
        fingerprint.addData(bytes);
        line.fingerprint = fingerprint.result();
        if (!line.profilePath.isEmpty()) {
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

    bool readCameras(const IniSection& s, LineConfig& line) {
        const auto cameras = value(s, "Cameras");
        // Without addressing there is one camera, and it is entered as address 0. Cameras may be
        // left out or say just 0; other text is refused, even where it would mean the same.
        if (!line.addressed) {
            if (cameras && *cameras != QLatin1String("0")) {
                return wrong(s, "Cameras",
                             QStringLiteral("\"%1\" with Addressed=0: an unaddressed line has one "
                                            "camera; leave Cameras out")
                                 .arg(*cameras));
            }
            line.cameras = {0};
            return true;
        }
        if (!cameras) {
            fail(
                s.line, s.name + QStringLiteral("/Cameras"),
                QStringLiteral("missing: with Addressed=1 name the addresses (3,5-9) or \"scan\""));
            return false;
        }
        if (cameras->isEmpty()) {
            return wrong(s, "Cameras",
                         QStringLiteral("empty: name the addresses (3,5-9) or \"scan\""));
        }
        if (cameras->compare(QLatin1String("scan"), Qt::CaseInsensitive) == 0) {
            // The address list is not set here: with `scan` the cameras come from looking for
            // them, within ScanAddresses.
            line.scan = true;
            return true;
        }
        // Each part on its own, so that the message names the one that is wrong.
        for (const QString& part : cameras->split(QLatin1Char(','))) {
            if (!readAddressRange(part)) {
                return wrong(s, "Cameras",
                             QStringLiteral("\"%1\" is not an address from 0 to 255 or a range A-B")
                                 .arg(part.trimmed()));
            }
        }
        // Read without a test: this relies on readAddressList accepting a list whose parts have
        // each passed readAddressRange above.
        line.cameras = *readAddressList(*cameras);
        return true;
    }

    // Stays 0 when the file has no Listen, so an error about the default address carries no real
    // line.
    int listenLine_ = 0;
    QStringList warnings_;
};

}  // namespace

// The complete set of keys [Service] may hold. One that readService reads but this list lacks
// would be refused by knownKeys before its value was looked at.
QStringList serviceKeys() {
    return {QStringLiteral("Listen"),     QStringLiteral("TokenFile"),
            QStringLiteral("Names"),      QStringLiteral("Certificate"),
            QStringLiteral("Key"),        QStringLiteral("State"),
            QStringLiteral("Journal"),    QStringLiteral("JournalMaxBytes"),
            QStringLiteral("JournalKeep")};
}

QStringList lineKeys() {
    QStringList keys{QStringLiteral("Device"),
                     QStringLiteral("Speed"),
                     QStringLiteral("RS485"),
                     QStringLiteral("Addressed"),
                     QStringLiteral("Cameras"),
                     QStringLiteral("PollSeconds"),
                     QStringLiteral("ScanSeconds"),
                     QStringLiteral("ScanAddresses"),
                     QStringLiteral("FrameMaxSeconds"),
                     QStringLiteral("Profile"),
                     QStringLiteral("Share"),
                     QStringLiteral("ShareQuietMs"),
                     QStringLiteral("ShareRemote"),
                     QStringLiteral("PictureSeconds"),
                     QStringLiteral("PictureRows"),
                     QStringLiteral("PictureKeep"),
                     QStringLiteral("Enforce"),
                     QStringLiteral("EnforceSeconds"),
                     QStringLiteral("EnforceHoldSeconds")};
    // The threshold keys come from the table itself, so a threshold added there is accepted here
    // without a change.
    for (const ThresholdInfo& t : thresholdTable()) {
        keys << thresholdKey(t);
    }
    return keys;
}

std::variant<ServiceConfig, ConfigError> parseServiceConfig(const QByteArray& bytes,
                                                            const QString& path) {
    auto parsed = Reader(path).read(bytes);
    // An error passes through untouched; the defaults below apply only to a configuration that was
    // read in full.
    if (auto* config = std::get_if<ServiceConfig>(&parsed)) {
        // systemd's StateDirectory= when the file names none; the journal beside the pictures
        // unless the file says where (an empty Journal=: none).
        if (config->stateDirectory.isEmpty()) {
            // systemd separates several directories with colons and the first is taken:
            // "/var/lib/a:/var/lib/b" gives /var/lib/a. An unset variable leaves the directory
            // empty.
            config->stateDirectory =
                qEnvironmentVariable("STATE_DIRECTORY").split(QLatin1Char(':')).value(0);
        }
        // Has to follow the fallback above, so that a directory from the environment gets a
        // journal as well. With no directory at all there is no default journal.
        if (!config->journalFromFile && !config->stateDirectory.isEmpty()) {
            config->journalFile =
                QDir(config->stateDirectory).filePath(QStringLiteral("journal.jsonl"));
        }
    }
    return parsed;
}

// The error for an unreadable file has no line or key, only the path and the reason.
std::variant<ServiceConfig, ConfigError> loadServiceConfig(const QString& path) {
    QByteArray bytes;
    QString why;
    if (readBoundedFile(path, IniFields::kMaxFileBytes, bytes, why) != FileRead::Read) {
        ConfigError e;
        e.file = path;
        // An empty reason is taken to mean that the file does not exist.
        e.message = QStringLiteral("cannot read the configuration: %1")
                        .arg(why.isEmpty() ? QStringLiteral("no such file") : why);
        return e;
    }
    return parseServiceConfig(bytes, path);
}

}  // namespace nocta
