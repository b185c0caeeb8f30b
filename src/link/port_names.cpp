#include "link/port_names.h"

#include "link/network_port.h"

#include <QFileInfo>
#include <QtGlobal>

namespace nocta {

namespace {

// The number n of "COMn" (n from 1, no leading zero), or 0 for any other name.
unsigned comNumber(const QString& name) {
    const QString prefix = QStringLiteral("COM");
    if (!name.startsWith(prefix, Qt::CaseSensitive) || name.size() == prefix.size()) {
        return 0;
    }
    const QStringView digits = QStringView(name).mid(prefix.size());
    if (digits.front() == u'0') {
        return 0;
    }
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') {
            return 0;
        }
    }
    bool ok = false;
    const unsigned n = digits.toUInt(&ok);
    return ok ? n : 0;
}

}  // namespace

QString PortNames::devicePath(const QString& name) const {
#ifdef Q_OS_WIN
    // A COM name is opened as it is; [Ports] may still send it to a serial server.
    if (const auto it = paths_.find(name); it != paths_.end() && isNetworkPortName(it->second)) {
        return it->second;
    }
    return name;
#else
    if (const auto it = paths_.find(name); it != paths_.end()) {
        return it->second;
    }
    if (const unsigned n = comNumber(name); n > 0) {
        return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    }
    // The serial port would read a bare name as one in /dev: a name that is there, in the working
    // directory (a link to a virtual camera, say), means that.
    if (!name.isEmpty() && !name.contains(QLatin1Char('/'))) {
        const QFileInfo here(name);
        if (here.exists() || here.isSymLink()) {
            return QStringLiteral("./") + name;
        }
    }
    return name;
#endif
}

}  // namespace nocta
