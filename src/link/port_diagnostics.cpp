#include "link/port_diagnostics.h"

#include "link/network_port.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStringList>

#include <map>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace nocta {

DeviceFacts probeDevice(const QString& path) {
    DeviceFacts facts;
    const QFileInfo info(path);
    facts.exists = info.exists();  // follows links: a dangling one is no device
    if (!facts.exists) {
        return facts;
    }
    facts.group = info.group();
#ifdef Q_OS_WIN
    facts.accessible = true;
#else
    facts.accessible = ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0;
#endif
    return facts;
}

QString describeOpenFailure(const QString& path, const DeviceFacts& facts,
                            const QString& systemText) {
    if (!facts.exists) {
        return QStringLiteral("%1: no such device").arg(path);
    }
    if (!facts.accessible) {
        const QString group = facts.group.isEmpty() || facts.group == QStringLiteral("root")
                                  ? QStringLiteral("dialout")
                                  : facts.group;
        return QStringLiteral("%1: permission denied; add your user to the %2 group")
            .arg(path, group);
    }
    // The device is there and ours to open: an exclusive open or the port's lock file refused.
    if (systemText.contains(QStringLiteral("lock"), Qt::CaseInsensitive) ||
        systemText.contains(QStringLiteral("busy"), Qt::CaseInsensitive) ||
        systemText.contains(QStringLiteral("denied"), Qt::CaseInsensitive)) {
        return QStringLiteral("%1: in use by another program").arg(path);
    }
    return systemText.isEmpty() ? path : QStringLiteral("%1: %2").arg(path, systemText);
}

namespace {

// /dev/serial/by-id names by the device they stand for.
std::map<QString, QString> byIdNames() {
    std::map<QString, QString> out;
    const QDir dir(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo& link :
         dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString target = link.canonicalFilePath();
        if (!target.isEmpty()) {
            out[target] = link.absoluteFilePath();
        }
    }
    return out;
}

// Whether a device is there now. A network port is not tried from here: connecting could take
// seconds, and the server lets one client in at a time.
QString deviceState(const QString& path) {
    if (isNetworkPortName(path)) {
        QString why;
        return parseNetworkPort(path, &why) ? QStringLiteral("serial server on the network")
                                            : QStringLiteral("bad network name: ") + why;
    }
    return probeDevice(path).exists ? QStringLiteral("present") : QStringLiteral("missing");
}

}  // namespace

QString portsOverview(const PortNames& names, int comCount) {
    QStringList lines;
    for (int n = 1; n <= comCount; ++n) {
        const QString com = QStringLiteral("COM%1").arg(n);
        const QString path = names.devicePath(com);
        lines << QStringLiteral("%1 = %2 (%3)").arg(com, path, deviceState(path));
    }
    lines << QString() << QStringLiteral("Serial devices on this machine:");
    const auto byId = byIdNames();
    const auto ports = QSerialPortInfo::availablePorts();
    if (ports.isEmpty()) {
        lines << QStringLiteral("  none found");
    }
    for (const QSerialPortInfo& port : ports) {
        const QString location = port.systemLocation();
        const auto id = byId.find(QFileInfo(location).canonicalFilePath());
        QString line = QStringLiteral("  ") + (id != byId.end() ? id->second : location);
        if (id != byId.end()) {
            line += QStringLiteral(" (") + location + QLatin1Char(')');
        }
        if (!port.description().isEmpty()) {
            line += QStringLiteral(" - ") + port.description();
        }
        lines << line;
    }
    lines << QString() << QStringLiteral("Map a name in Nocta.ini: [Ports] COM1=/dev/ttyUSB0")
          << QStringLiteral("or a serial server: COM2=rfc2217://HOST:PORT (or tcp://HOST:PORT)");
    return lines.join(QLatin1Char('\n'));
}

}  // namespace nocta
