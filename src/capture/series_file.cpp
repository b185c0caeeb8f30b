#include "capture/series_file.h"

#include "capture/bmp_file.h"
#include "capture/whole_file.h"

#include <QDir>

namespace nocta {

namespace {
// Names tried before giving up: more files of one name and second than any series makes.
constexpr int kNameAttempts = 1000;
}  // namespace

QString seriesFrameStem(int address, const QDateTime& at, int number) {
    return QStringLiteral("Nocta_A%1_%2_%3")
        .arg(address)
        .arg(at.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")))
        .arg(number, 4, 10, QLatin1Char('0'));
}

bool saveSeriesFrame(const QImage& frame, const QString& folder, const QString& stem,
                     QString& savedAs, QString& error) {
    const QByteArray bytes = encodeGreyBmp(frame);
    const QDir dir(folder);
    for (int n = 1; n <= kNameAttempts; ++n) {
        savedAs = dir.filePath(n == 1 ? stem + QStringLiteral(".bmp")
                                      : QStringLiteral("%1-%2.bmp").arg(stem).arg(n));
        switch (writeNewFile(savedAs, bytes, error)) {
            case NewFile::Written:
                return true;
            case NewFile::Failed:
                return false;
            case NewFile::NameTaken:
                break;
        }
    }
    error = QStringLiteral("no free name: %1 names taken").arg(kNameAttempts);
    return false;
}

}  // namespace nocta
