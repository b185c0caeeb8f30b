/*
 * Names the frames of a series and writes each one under a name not yet in use. saveSeriesFrame
 * encodes the frame once, then writeFreeName tries names until one is accepted.
 */
#include "capture/series_file.h"

#include "capture/bmp_file.h"
#include "files/atomic_file.h"
#include "files/file_text.h"

#include <QDir>

namespace nocta {

namespace {

// Names tried before giving up: more files of one name and second than any series makes.
constexpr int kNameAttempts = 1000;
}  // namespace

QString seriesFrameStem(int address, const QDateTime& at, int number) {
    // The number is padded to four digits but not cut: 7 gives 0007, 12345 stays whole.
    return QStringLiteral("Nocta_A%1_%2_%3")
        .arg(address)
        .arg(at.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")))
        .arg(number, 4, 10, QLatin1Char('0'));
}

bool writeFreeName(const QByteArray& bytes, const QString& stem, const QString& suffix,
                   QString& savedAs, QString& error) {
    for (int n = 1; n <= kNameAttempts; ++n) {
        // The first try has no number, so the order is stem, stem-2, stem-3 and on to stem-1000.
        savedAs = n == 1 ? stem + suffix : QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(suffix);
        // The write itself tells whether the name is taken; a separate check beforehand would
        // leave a gap in which another program could take it.
        switch (writeNewFile(savedAs, bytes, error)) {
            case NewFile::Written:
                return true;
            case NewFile::Failed:
                return false;
            case NewFile::NameTaken:
                // Leaves the switch only; the loop goes on with the next number.
                break;
        }
    }
    error = fileText(QT_TRANSLATE_NOOP("nocta::Files", "нет свободного имени: %1 имён заняты"))
                .arg(kNameAttempts);
    return false;
}

bool saveSeriesFrame(const QImage& frame, const QString& folder, const QString& stem,
                     QString& savedAs, QString& error) {
    return writeFreeName(encodeGreyBmp(frame), QDir(folder).filePath(stem), QStringLiteral(".bmp"),
                         savedAs, error);
}

}  // namespace nocta
