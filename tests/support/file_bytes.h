#pragma once

// A file's bytes, read and put in one call, for tests of what a writer left.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace nocta::test {

// The whole file; empty when it cannot be read.
inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes `bytes` as the file, replacing it; false when that failed.
inline bool putFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace nocta::test
