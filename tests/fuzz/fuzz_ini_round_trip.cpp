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

namespace {

// The lines of a text without their line breaks (LF, CR LF or a lone CR) and without a leading
// UTF-8 byte-order mark.
QList<QByteArray> textLines(QByteArray text) {
    if (text.startsWith("\xEF\xBB\xBF")) {
        text.remove(0, 3);
    }
    QList<QByteArray> lines;
    QByteArray line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            lines.append(line);
            line.clear();
        } else {
            line.append(text[i]);
        }
    }
    if (!line.isEmpty()) {
        lines.append(line);
    }
    return lines;
}

}  // namespace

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
    // a last line that had none were added. A leading byte-order mark stays in front.
    const QByteArray mark = QByteArrayLiteral("\xEF\xBB\xBF");
    FUZZ_CHECK(before.startsWith(mark) == saved.bytes().startsWith(mark));
    const QList<QByteArray> oldLines = textLines(before);
    const QList<QByteArray> newLines = textLines(saved.bytes());
    FUZZ_CHECK(newLines.size() >= oldLines.size() && newLines.size() <= oldLines.size() + 5);
    qsizetype at = 0;
    for (const QByteArray& line : oldLines) {
        const QByteArray key = line.left(line.indexOf('=')).trimmed().toLower();
        if (line.contains('=') && (key == "port" || key == "speed" || key == "rs485")) {
            continue;
        }
        while (at < newLines.size() && newLines[at] != line) {
            ++at;
        }
        FUZZ_CHECK(at < newLines.size());
        ++at;
    }
    // Added lines end as the file's lines do: a file of CR line ends gets no LF.
    if (before.contains('\r') && !before.contains('\n')) {
        FUZZ_CHECK(!saved.bytes().contains('\n'));
    }

    nocta::ProfileText twice = saved;
    nocta::storeSetup(next, twice);
    FUZZ_CHECK(twice.bytes() == saved.bytes());
    return 0;
}
