#include "frame_file.h"

#include "capture/bmp_file.h"
#include "capture/frame_export.h"

#include <QFileInfo>

namespace nocta::cli {

QString seriesFileName(const QString& name, int number, bool series) {
    if (!series) {
        return name;
    }
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    return QStringLiteral("%1_%2").arg(stem).arg(number) +
           (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

bool saveFrame(const QImage& frame, const QString& path, QString& error) {
    if (!path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        return saveGreyBmp(frame, path, error);
    }
    return savePng(frame, path, error);
}

}  // namespace nocta::cli
