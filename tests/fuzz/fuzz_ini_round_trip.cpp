// Nocta.ini's load-and-save round trip, in memory with the functions the store reads and saves
// through: whatever the file holds, saving new values and loading again gives exactly those
// values, the [Ports] map is untouched, no byte outside the three values changes, and saving
// the same values again changes nothing. (The store's file handling has its table of cases.)
#include "config/ini_setup_store.h"
#include "config/profile_text.h"
#include "fuzz_check.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray before(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::uint8_t pick = size > 0 ? data[size - 1] : 0;
    const nocta::TSetup next{QStringLiteral("COM%1").arg(1 + pick % 8),
                             pick & 0x08 ? QStringLiteral("115200") : QStringLiteral("9600"),
                             (pick & 0x10) ? 1 : 0};

    const nocta::ProfileText loaded(before);
    nocta::setupFrom(loaded);
    nocta::ProfileText saved = loaded;
    nocta::storeSetup(next, saved);

    const nocta::TSetup again = nocta::setupFrom(saved);
    FUZZ_CHECK(again.Port == next.Port && again.Speed == next.Speed && again.RS485 == next.RS485);
    FUZZ_CHECK(nocta::portNamesFrom(saved).paths() == nocta::portNamesFrom(loaded).paths());

    // Every line of the old file other than a line of one of the three keys is still there,
    // unchanged and in order; at most a section header, the three keys and a line break after
    // a last line that had none were added.
    const QList<QByteArray> oldLines = before.split('\n');
    const QList<QByteArray> newLines = saved.bytes().split('\n');
    FUZZ_CHECK(newLines.size() >= oldLines.size() && newLines.size() <= oldLines.size() + 5);
    qsizetype at = 0;
    for (qsizetype i = 0; i < oldLines.size(); ++i) {
        const QByteArray& line = oldLines[i];
        const QByteArray key = line.left(line.indexOf('=')).trimmed().toLower();
        if (line.contains('=') && (key == "port" || key == "speed" || key == "rs485")) {
            continue;
        }
        // A last line without a line break may get one, "\r\n" in a file that uses those.
        const bool last = i + 1 == oldLines.size();
        const auto same = [&](const QByteArray& n) {
            return n == line || (last && n == line + '\r');
        };
        while (at < newLines.size() && !same(newLines[at])) {
            ++at;
        }
        FUZZ_CHECK(at < newLines.size());
        ++at;
    }

    nocta::ProfileText twice = saved;
    nocta::storeSetup(next, twice);
    FUZZ_CHECK(twice.bytes() == saved.bytes());
    return 0;
}
