// The port-name map takes any name and any [Ports] entries: a mapped name gives its device, a
// "COMn" its /dev/ttyS<n-1>, a bare name of something in the working directory "./" and the name,
// anything else itself.
#include "fuzz_check.h"
#include "link/port_names.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first line is the name asked for, each further line a NAME=DEVICE entry.
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QString name = lines.front();
    std::map<QString, QString> entries;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype equals = lines[i].indexOf(QLatin1Char('='));
        if (equals > 0) {
            entries.try_emplace(lines[i].left(equals), lines[i].mid(equals + 1));
        }
    }
    const nocta::PortNames names(entries);
    const QString device = names.devicePath(name);

    static const QRegularExpression com(QStringLiteral("^COM([1-9][0-9]*)$"));
    if (const auto it = entries.find(name); it != entries.end()) {
        FUZZ_CHECK(device == it->second);
    } else if (const auto m = com.match(name); m.hasMatch()) {
        bool ok = false;
        const unsigned n = m.captured(1).toUInt(&ok);
        FUZZ_CHECK(device == (ok ? QStringLiteral("/dev/ttyS%1").arg(n - 1) : name));
    } else if (!name.isEmpty() && !name.contains(QLatin1Char('/')) &&
               (QFileInfo(name).exists() || QFileInfo(name).isSymLink())) {
        FUZZ_CHECK(device == QStringLiteral("./") + name);  // something of that name is here
    } else {
        FUZZ_CHECK(device == name);
    }
    return 0;
}
