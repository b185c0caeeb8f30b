#pragma once

#include <QByteArray>
#include <QString>

namespace nocta {

enum class ProfileRead {
    Missing,  // no file there: the caller uses its defaults and may create it
    Read,
    Failed,  // something is there but could not be read; it must not be written over
};

// No settings file comes near this size; a larger one is not read at all, so that a runaway file
// (megabytes of blank lines) costs neither time nor memory, and it is then never written over.
constexpr qint64 kMaxProfileBytes = qint64{1} << 20;

// Reads the whole file at `path`, following symbolic links. Anything but a regular file of at most
// kMaxProfileBytes fails.
ProfileRead readProfileFile(const QString& path, QByteArray& bytes, QString& error);

// Replaces the file with `bytes` atomically: a temporary file beside it, every write and the
// commit checked, then a rename, so a failure leaves the old file whole. A symbolic link is
// written through to its final target and stays a link.
bool writeProfileFile(const QString& path, const QByteArray& bytes, QString& error);

}  // namespace nocta
