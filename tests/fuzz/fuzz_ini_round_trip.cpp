// Nocta.ini through the store: whatever the file holds, a load and a save of new values succeed,
// the next load gives exactly those values, the [Ports] map is untouched, and saving the same
// values again changes no byte.
#include "config/ini_setup_store.h"
#include "fuzz_check.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>
#include <cstddef>
#include <cstdint>

namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// One file per process, in TMPDIR (scripts/fuzz points it at a memory file system).
QString scratchPath() {
    static const QString path =
        QDir::temp().filePath(QStringLiteral("nocta-fuzz-%1.ini").arg(::getpid()));
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = scratchPath();
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(f.write(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)) ==
                   static_cast<qint64>(size));
    }
    const std::uint8_t pick = size > 0 ? data[size - 1] : 0;
    const nocta::TSetup next{QStringLiteral("COM%1").arg(1 + pick % 8),
                             pick & 0x08 ? QStringLiteral("115200") : QStringLiteral("9600"),
                             (pick & 0x10) ? 1 : 0};

    nocta::IniSetupStore store(path);
    nocta::TSetup setup;
    QString error;
    FUZZ_CHECK(store.load(setup, error));
    const auto portsBefore = store.portNames().paths();
    FUZZ_CHECK(store.save(next, error));
    const QByteArray saved = contents(path);

    nocta::IniSetupStore again(path);
    FUZZ_CHECK(again.load(setup, error));
    FUZZ_CHECK(setup.Port == next.Port && setup.Speed == next.Speed && setup.RS485 == next.RS485);
    FUZZ_CHECK(again.portNames().paths() == portsBefore);
    FUZZ_CHECK(again.save(next, error));
    FUZZ_CHECK(contents(path) == saved);
    QFile::remove(path);
    return 0;
}
