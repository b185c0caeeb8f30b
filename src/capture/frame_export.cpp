#include "capture/frame_export.h"

#include "capture/bmp_file.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

namespace nocta {

bool exportFrame(const QImage& frame, const QString& path, QString& savedAs, QString& error) {
    savedAs = path;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QStringLiteral("bmp")) {
        return saveGreyBmp(frame, path, error);
    }
    if (suffix != QStringLiteral("png")) {
        savedAs += QStringLiteral(".png");
    }
    return savePng(frame, savedAs, error);
}

bool savePng(const QImage& frame, const QString& path, QString& error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(frame)) {
        error = writer.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace nocta
