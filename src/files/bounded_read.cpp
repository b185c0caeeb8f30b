#include "files/bounded_read.h"

#include "files/link_target.h"

#include <QFile>
#include <QFileInfo>

namespace nocta {

FileRead readBoundedFile(const QString& path, qint64 maxBytes, QByteArray& bytes, QString& error) {
    bytes.clear();
    QString target = path;
    if (!resolveLinks(target, error)) {
        return FileRead::Failed;
    }
    const QFileInfo info(target);
    if (!info.exists()) {
        return FileRead::Missing;
    }
    if (info.isDir()) {
        error = QStringLiteral("Is a directory");
        return FileRead::Failed;
    }
    if (!info.isFile()) {
        error = QStringLiteral("Not a regular file");
        return FileRead::Failed;
    }
    const QString tooLarge =
        QStringLiteral("File too large: over %1 MiB, more than any settings file holds")
            .arg(maxBytes >> 20);
    if (info.size() > maxBytes) {
        error = tooLarge;
        return FileRead::Failed;
    }
    QFile file(target);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return FileRead::Failed;
    }
    // One byte more than allowed tells a file that grew since it was looked at.
    bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        bytes.clear();
        return FileRead::Failed;
    }
    if (bytes.size() > maxBytes) {
        error = tooLarge;
        bytes.clear();
        return FileRead::Failed;
    }
    return FileRead::Read;
}

}  // namespace nocta
