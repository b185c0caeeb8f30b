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

enum class NewFile { Written, NameTaken, Failed };

// Writes `bytes` as the new file `path`, whole or not at all, and only while nothing has that
// name: a file, a folder or a symbolic link (dangling or not) there keeps it, and NameTaken says
// so. Never overwrites, also when something takes the name while the file is being written.
// On failure says why.
NewFile writeNewFile(const QString& path, const QByteArray& bytes, QString& error);

// Whether new files can be made in `folder`, tried by making one; if not, says why.
bool folderTakesFiles(const QString& folder, QString& error);

}  // namespace nocta
