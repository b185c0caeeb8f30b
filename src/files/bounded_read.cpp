/*
 * Reads a file whole or not at all, within a size limit. Links are resolved first, then kind and
 * size are checked before opening, and the read is bounded again because the file may change in
 * between. The caller's bytes stay empty unless the result is Read.
 */
#include "files/bounded_read.h"

#include "files/file_text.h"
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
    // A dangling link ends up here too, since its target is what is looked at.
    if (!info.exists()) {
        return FileRead::Missing;
    }
    if (info.isDir()) {
        error = fileText(QT_TRANSLATE_NOOP("nocta::Files", "Это папка"));
        return FileRead::Failed;
    }
    // Checked before opening, because opening a pipe can block until a writer comes.
    if (!info.isFile()) {
        error = fileText(QT_TRANSLATE_NOOP("nocta::Files", "Не обычный файл"));
        return FileRead::Failed;
    }
    const QString tooLarge =
        fileText(
            QT_TRANSLATE_NOOP("nocta::Files",
                              "Файл слишком велик: больше %1 МиБ, больше любого файла настроек"))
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
    // read() returns only bytes, so a failure shows in error() alone; a part already read is
    // dropped.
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
