#pragma once

#include <QByteArray>
#include <QString>

namespace nocta {

enum class FileRead {
    Missing,  // no file there: the caller uses its defaults and may create it
    Read,
    Failed,  // something is there but could not be read; it must not be written over
};

// Reads the whole file at `path`, following symbolic links. Anything but a regular file of at
// most `maxBytes` fails, so that a runaway file (megabytes of blank lines) costs neither time
// nor memory. `maxBytes` is a whole number of MiB (the message says it so).
FileRead readBoundedFile(const QString& path, qint64 maxBytes, QByteArray& bytes, QString& error);

}  // namespace nocta
