/*
 * Explains serial ports to the operator: why an open failed, which devices this machine has, and
 * what each COM name stands for now. A failure message is built from file facts that the caller
 * probes and hands in, with the system's own text as the last resort. The two listings join Qt's
 * port list with the serial/by-id links by canonical path, so one device is matched under its
 * different names. Nothing is opened or kept between calls, so each answer holds only for the
 * moment of asking.
 */
#include "link/port_diagnostics.h"

#include "link/network_port.h"
#include "texts/message_text.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStringList>

#include <algorithm>
#include <map>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace nocta {

namespace {

// What the operator reads of the port, in the panel's language.
QString said(const char* source) {
    // The context must equal the one in the QT_TRANSLATE_NOOP marks below, which only tag a text
    // for translation; the lookup happens here at run time.
    return messageText("nocta::PortDiagnostics", source);
}

}  // namespace

DeviceFacts probeDevice(const QString& path) {
    DeviceFacts facts;
    const QFileInfo info(path);
    facts.exists = info.exists();  // follows links: a dangling one is no device
    if (!facts.exists) {
        // The other fields keep their defaults, so accessible is false here too: test exists
        // first, or a missing device reads as a permission problem.
        return facts;
    }
    facts.group = info.group();
#ifdef Q_OS_WIN
    // With this set, describeOpenFailure never gives its group advice on Windows.
    facts.accessible = true;
#else
    facts.accessible = ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0;
#endif
    return facts;
}

QString describeOpenFailure(const QString& path, const DeviceFacts& facts,
                            const QString& systemText) {
    if (!facts.exists) {
        return said(QT_TRANSLATE_NOOP("nocta::PortDiagnostics", "%1: нет такого устройства"))
            .arg(path);
    }
    if (!facts.accessible) {
        // Joining root is no advice to give, so an unknown group or root becomes dialout, while a
        // device owned by uucp names uucp.
        const QString group = facts.group.isEmpty() || facts.group == QStringLiteral("root")
                                  ? QStringLiteral("dialout")
                                  : facts.group;
        return said(QT_TRANSLATE_NOOP(
                        "nocta::PortDiagnostics",
                        "%1: доступ запрещён; добавьте своего пользователя в группу %2"))
            .arg(path, group);
    }
    // The device is there and ours to open: an exclusive open or the port's lock file refused.
    if (systemText.contains(QStringLiteral("lock"), Qt::CaseInsensitive) ||
        systemText.contains(QStringLiteral("busy"), Qt::CaseInsensitive) ||
        systemText.contains(QStringLiteral("denied"), Qt::CaseInsensitive)) {
        // "denied" counts as busy because the probe has already found the device readable and
        // writable.
        return said(QT_TRANSLATE_NOOP("nocta::PortDiagnostics", "%1: занят другой программой"))
            .arg(path);
    }
    return systemText.isEmpty() ? path : QStringLiteral("%1: %2").arg(path, systemText);
}

namespace {

// serial/by-id names under `devRoot` by the device they stand for.
std::map<QString, QString> byIdNames(const QString& devRoot = QStringLiteral("/dev")) {
    std::map<QString, QString> out;
    const QDir dir(devRoot + QStringLiteral("/serial/by-id"));
    // System is needed to list links to device files, which are not regular files. A missing
    // folder gives an empty map.
    for (const QFileInfo& link :
         dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString target = link.canonicalFilePath();
        // A dangling link has no canonical path. If two links lead to one device, the later one
        // listed replaces the earlier.
        if (!target.isEmpty()) {
            out[target] = link.absoluteFilePath();
        }
    }
    return out;
}

// ttyUSB2 before ttyUSB10.
bool numberOrder(const QString& a, const QString& b) {
    // Length stands for the number's size only among names with one prefix and no leading zeros:
    // ttyUSB2 has 7 characters, ttyUSB10 has 8.
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a < b;
}

// Whether a device is there now. A network port is not tried from here: connecting could take
// seconds, and the server lets one client in at a time.
QString deviceState(const QString& path) {
    if (isNetworkPortName(path)) {
        QString why;
        // The condition runs before either branch, so the reason is filled in by the time it is
        // appended.
        return parseNetworkPort(path, &why)
                   ? said(QT_TRANSLATE_NOOP("nocta::PortDiagnostics", "сервер порта в сети"))
                   : said(QT_TRANSLATE_NOOP("nocta::PortDiagnostics", "неверное сетевое имя: ")) +
                         why;
    }
    return probeDevice(path).exists ? said(QT_TRANSLATE_NOOP("nocta::PortDiagnostics", "есть"))
                                    : said(QT_TRANSLATE_NOOP("nocta::PortDiagnostics", "нет"));
}

}  // namespace

std::vector<SerialDevice> listSerialDevices(const QString& devRoot) {
    std::map<QString, QString> descriptions;  // by the device's canonical path
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        descriptions[QFileInfo(port.systemLocation()).canonicalFilePath()] = port.description();
    }
    const auto describe = [&descriptions](const QString& path) {
        const auto it = descriptions.find(QFileInfo(path).canonicalFilePath());
        return it != descriptions.end() ? it->second : QString();
    };
    std::vector<SerialDevice> out;
    std::vector<std::pair<QString, QString>> byId;  // name, target
    for (const auto& [target, name] : byIdNames(devRoot)) {
        // The map is ordered by target; swapping the pair makes the sort below go by link name.
        byId.emplace_back(name, target);
    }
    std::sort(byId.begin(), byId.end());
    for (const auto& [name, target] : byId) {
        out.push_back({name, target, describe(target)});
    }
    const QDir dev(devRoot);
    for (const char* family : {"ttyUSB", "ttyACM", "ttyS"}) {
        QStringList found = dev.entryList({QLatin1String(family) + QLatin1Char('*')},
                                          QDir::System | QDir::Files | QDir::NoDotAndDotDot);
        std::sort(found.begin(), found.end(), numberOrder);
        for (const QString& entry : found) {
            const QString path = dev.filePath(entry);
            // Both sides are canonical paths, so a ttyS entry that is itself a link still matches
            // the port Qt reports.
            const bool uart = descriptions.contains(QFileInfo(path).canonicalFilePath());
            if (QLatin1String(family) == QLatin1String("ttyS") && !uart) {
                continue;
            }
            // A device already listed by its by-id name appears again here under its plain path,
            // with an empty target.
            out.push_back({path, QString(), describe(path)});
        }
    }
    return out;
}

QString portsOverview(const PortNames& names, int comCount) {
    QStringList lines;
    for (int n = 1; n <= comCount; ++n) {
        const QString com = QStringLiteral("COM%1").arg(n);
        const QString path = names.devicePath(com);
        // One arg call with three values fills them in a single pass, so a percent sign in a path
        // is not taken for a placeholder.
        lines << QStringLiteral("%1 = %2 (%3)").arg(com, path, deviceState(path));
    }
    // The empty string becomes a blank line between blocks once the lines are joined.
    lines << QString()
          << said(QT_TRANSLATE_NOOP("nocta::PortDiagnostics",
                                    "Последовательные порты этой машины:"));
    const auto byId = byIdNames();
    const auto ports = QSerialPortInfo::availablePorts();
    if (ports.isEmpty()) {
        lines << said(QT_TRANSLATE_NOOP("nocta::PortDiagnostics", "  не найдены"));
    }
    for (const QSerialPortInfo& port : ports) {
        const QString location = port.systemLocation();
        const auto id = byId.find(QFileInfo(location).canonicalFilePath());
        // The stable by-id name leads, as the one to copy into the settings; the plain location
        // then follows in brackets.
        QString line = QStringLiteral("  ") + (id != byId.end() ? id->second : location);
        if (id != byId.end()) {
            line += QStringLiteral(" (") + location + QLatin1Char(')');
        }
        if (!port.description().isEmpty()) {
            line += QStringLiteral(" - ") + port.description();
        }
        lines << line;
    }
    lines << QString()
          << said(QT_TRANSLATE_NOOP("nocta::PortDiagnostics",
                                    "Имя задаётся в Nocta.ini: [Ports] COM1=/dev/ttyUSB0"))
          << said(QT_TRANSLATE_NOOP(
                 "nocta::PortDiagnostics",
                 "или сервер порта: COM2=rfc2217://HOST:PORT (или tcp://HOST:PORT)"));
    return lines.join(QLatin1Char('\n'));
}

}  // namespace nocta
