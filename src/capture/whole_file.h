#pragma once

#include <QByteArray>
#include <QString>

namespace nocta {

// Writes `bytes` as the file `path`, whole or not at all: a new file beside it, renamed over the
// name once every byte is on disk, so a crash or a full disk never leaves a cut file. A symbolic
// link of that name is replaced by the file, never written through. An existing file's
// permissions are kept; a new file gets those of any file the program creates. On failure says
// why, in the system's words.
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString& error);

}  // namespace nocta
