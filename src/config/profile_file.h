#pragma once

#include "files/atomic_file.h"
#include "files/bounded_read.h"

#include <QByteArray>
#include <QString>

namespace nocta {

// No settings file comes near this size; a larger one is not read at all, and it is then never
// written over.
constexpr qint64 kMaxProfileBytes = qint64{1} << 20;

// Reads a settings file (Nocta.ini, the names file, a profile) whole, following symbolic links.
// Anything but a regular file of at most kMaxProfileBytes fails.
inline FileRead readProfileFile(const QString& path, QByteArray& bytes, QString& error) {
    return readBoundedFile(path, kMaxProfileBytes, bytes, error);
}

// Replaces Nocta.ini or the names file whole: a symbolic link is written through to its final
// target and stays a link, as the operator placed it.
inline bool writeProfileFile(const QString& path, const QByteArray& bytes, QString& error) {
    return writeWholeFile(path, bytes, LinkRule::WriteThrough, error);
}

}  // namespace nocta
