#pragma once

#include <QByteArray>
#include <QString>

namespace nocta {

// What a write does with a symbolic link that has the file's name.
enum class LinkRule {
    // The link stays and its final target gets the bytes (Nocta.ini and the names file: a link
    // there is how the operator placed them). A dangling link creates its target.
    WriteThrough,
    // The link is replaced by the file, its target left alone (frames, series, profiles: files the
    // program makes, where a link of the name is never a request to write elsewhere).
    Replace,
};

// Whether `path` may be replaced by a file: nothing there, a regular file, or a symbolic link
// (under Replace; under WriteThrough its final target is looked at instead). A folder, a device,
// a pipe or a socket of that name refuses, and `error` says which; they are never touched.
bool fileNameFree(const QString& path, LinkRule links, QString& error);

// Writes `bytes` as the file `path`, whole or not at all: a new file beside it, renamed over the
// name once every byte is on disk, so a crash or a full disk never leaves a cut file. Refuses
// what fileNameFree refuses. An existing file's permissions are kept; a new file gets those of
// any file the program creates. On failure says why, in the system's words.
bool writeWholeFile(const QString& path, const QByteArray& bytes, LinkRule links, QString& error);

enum class NewFile { Written, NameTaken, Failed };

// Writes `bytes` as the new file `path`, whole or not at all, and only while nothing has that
// name: a file, a folder, a device or a symbolic link (dangling or not) there keeps it, and
// NameTaken says so. Never overwrites, also when something takes the name while the file is
// being written. On failure says why.
NewFile writeNewFile(const QString& path, const QByteArray& bytes, QString& error);

// Whether new files can be made in `folder`, tried by making one; if not, says why.
bool folderTakesFiles(const QString& folder, QString& error);

}  // namespace nocta
