#include "frame_file.h"

#include "capture/bmp_file.h"

#include <QFileInfo>
#include <QSaveFile>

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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    if (!frame.save(&file, "PNG")) {
        error = QStringLiteral("PNG encoding failed");
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace nocta::cli
