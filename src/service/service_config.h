#pragma once

#include "protocol/settings_profile.h"

#include <QHostAddress>
#include <QString>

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
    std::vector<std::uint8_t> cameras;  // the addresses polled (one, 0, when not addressed)
    int pollSeconds = 10;
    int scanSeconds = 3600;  // from the end of one bus scan to the next, with Cameras=scan
    QString profilePath;
    std::optional<SettingsProfile> profile;
    // Share=ADDRESS:PORT: an RFC 2217 port through which one client uses the line while the
    // service polls in its quiet spells; the service's own work waits ShareQuietMs after it.
    std::optional<QHostAddress> shareAddress;
    quint16 sharePort = 0;
    int shareQuietMs = 1000;
};

// The whole noctad.ini.
struct ServiceConfig {
    QHostAddress listenAddress{QHostAddress::LocalHost};
    quint16 listenPort = 8470;
    QString tokenFile;
    QByteArray token;  // read from tokenFile at start; empty without one
    QString namesFile;
    std::vector<LineConfig> lines;
};

// Why the service will not start: the file, the line and the key, and what is wrong.
struct ConfigError {
    QString file;
    int line = 0;  // 0 when the fault has no line (a file that cannot be read, no line at all)
    QString key;   // "Section/Key", or the section alone
    QString message;
    // "noctad.ini:12: [Line gate] Speed: ...", as the service prints it.
    QString text() const;
};

// Reads noctad.ini: every value checked, the profiles and the token file read. Any fault refuses
// the whole file.
std::variant<ServiceConfig, ConfigError> loadServiceConfig(const QString& path);
// The same on bytes already read; `path` names the file in messages and anchors relative paths.
std::variant<ServiceConfig, ConfigError> parseServiceConfig(const QByteArray& bytes,
                                                            const QString& path);

}  // namespace nocta
