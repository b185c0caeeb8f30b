#pragma once

#include "picture/picture_thresholds.h"
#include "protocol/address_list.h"
#include "protocol/settings_profile.h"
#include "service/api_tokens.h"
#include "service/ini_fields.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace nocta {

// One [Line NAME] section of noctad.ini.
struct LineConfig {
    QString name;
    QString device;  // a device path, rfc2217://host:port or tcp://host:port
    std::int32_t speed = 9600;
    bool rs485 = false;
    bool addressed = false;
    bool scan = false;                  // Cameras=scan: the bus scan at start and once an hour
    AddressRange scanAddresses;         // ScanAddresses=FROM-TO: what a scan asks
    std::vector<std::uint8_t> cameras;  // the addresses polled (one, 0, when not addressed)
    int pollSeconds = 10;
    int scanSeconds = 3600;    // from the end of one bus scan to the next, with Cameras=scan
    int frameMaxSeconds = 60;  // an API frame that would take longer at the line's speed: 409
    QString profilePath;
    std::optional<SettingsProfile> profile;
    // Share=ADDRESS:PORT: an RFC 2217 port through which one client uses the line while the
    // service polls in its quiet spells; the service's own work waits ShareQuietMs after it.
    std::optional<QHostAddress> shareAddress;
    quint16 sharePort = 0;
    int shareQuietMs = 1000;
    bool shareRemote = false;  // ShareRemote=yes: a share port beyond loopback is meant
    // Picture checks: each camera's frame judged at most every pictureSeconds (0: none), its
    // first pictureRows rows, the last pictureKeep checked frames kept, by these thresholds.
    int pictureSeconds = 0;
    int pictureRows = 288;
    int pictureKeep = 24;
    PictureThresholds thresholds;
    // Enforce=yes: a camera off its profile gets it back, one found at its power-up speed is
    // moved to the line's first; at most once per enforceSeconds, and a person's change is left
    // for enforceHoldSeconds.
    bool enforce = false;
    int enforceSeconds = 300;
    int enforceHoldSeconds = 3600;
    // What the section and its profile file say, so that a reload can tell a changed line from
    // one that is the same.
    QByteArray fingerprint;
};

// The whole noctad.ini.
struct ServiceConfig {
    QHostAddress listenAddress{QHostAddress::LocalHost};
    quint16 listenPort = 8470;
    QString tokenFile;
    std::vector<ApiToken> tokens;  // from tokenFile; none without one
    QString certificateFile;       // both set: HTTPS
    QString keyFile;
    QByteArray certificatePem;
    QByteArray keyPem;
    QString namesFile;
    // Where baselines and checked frames are kept (State=, else systemd's STATE_DIRECTORY);
    // empty: in memory only.
    QString stateDirectory;
    // The journal of every change: Journal= (default STATE/journal.jsonl), rotated at
    // JournalMaxBytes with JournalKeep old files.
    QString journalFile;
    qint64 journalMaxBytes = 16 << 20;
    int journalKeep = 4;
    bool journalFromFile = false;  // Journal= was given (an empty one: no journal file)
    std::vector<LineConfig> lines;
    // What is taken but worth saying at start (and by --check): a token file others may read,
    // a share port beyond loopback, the token in the clear on the network, no line at all.
    QStringList warnings;
};

// Reads noctad.ini: every value checked, the profiles, the token file and the certificate read.
// Any fault refuses the whole file.
std::variant<ServiceConfig, ConfigError> loadServiceConfig(const QString& path);
// The same on bytes already read; `path` names the file in messages and anchors relative paths.
std::variant<ServiceConfig, ConfigError> parseServiceConfig(const QByteArray& bytes,
                                                            const QString& path);

// The keys [Service] and a [Line NAME] take, in any case.
QStringList serviceKeys();
QStringList lineKeys();

}  // namespace nocta
