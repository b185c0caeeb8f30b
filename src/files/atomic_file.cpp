#include "files/atomic_file.h"

#include "files/file_text.h"
#include "files/link_target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#endif

namespace nocta {

namespace {

constexpr int kNameAttempts = 100;

// Hands every byte to the device. A write the system cuts short (a full disk) is followed by one
// for the rest, which then fails with the system's reason: the short write itself gives none.
bool writeAll(QFile& file, const QByteArray& bytes, QString& error) {
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            error = file.errorString();
            return false;
        }
        done += n;
    }
    return true;
}

bool syncToDisk(QFile& file, QString& error) {
#ifdef Q_OS_WIN
    const bool ok = ::_commit(file.handle()) == 0;
#else
    const bool ok = ::fsync(file.handle()) == 0;
#endif
    if (!ok) {
        error = QString::fromLocal8Bit(std::strerror(errno));
    }
    return ok;
}

// A new file of a name no one else uses, beside `target` (the rename must not cross devices).
bool openBeside(const QFileInfo& target, QFile& file) {
    for (int i = 0; i < kNameAttempts; ++i) {
        file.setFileName(QStringLiteral("%1/.%2.%3")
                             .arg(target.absolutePath(), target.fileName())
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        // Created here, never opened if it exists: no link planted under the name is followed.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            return true;
        }
        if (file.exists() || QFileInfo(file.fileName()).isSymLink()) {
            continue;
        }
        return false;
    }
    return false;
}

// Writes every byte into a new file beside `target` and puts it on the disk; the file is closed,
// and removed again on failure.
bool writeBeside(const QFileInfo& target, const QByteArray& bytes, QFile& file, QString& error) {
    if (!openBeside(target, file)) {
        error = file.errorString();
        return false;
    }
    if (!writeAll(file, bytes, error) || !syncToDisk(file, error)) {
        file.close();
        file.remove();
        return false;
    }
    // An existing file keeps its permissions; a link's target says nothing about the new file.
    if (target.exists() && target.isFile() && !target.isSymLink()) {
        file.setPermissions(target.permissions());
    }
    file.close();
    return true;
}

enum class Moved { Done, NameTaken, Failed };

// Gives the finished file `to` its name only if nothing has that name: the test and the move are
// one step for the file system, so nothing written meanwhile under that name is replaced.
Moved moveToFreeName(const QString& from, const QString& to, QString& error) {
#ifdef Q_OS_WIN
    if (::MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                      reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                      MOVEFILE_WRITE_THROUGH)) {
        return Moved::Done;
    }
    const DWORD code = ::GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
        return Moved::NameTaken;
    }
    error = QString::fromStdString(std::system_category().message(static_cast<int>(code)));
    return Moved::Failed;
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray name = QFile::encodeName(to);
    int result = -1;
#ifdef Q_OS_LINUX
    result =
        ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, name.constData(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS))
#endif
    {
        // A second name fails where the name is taken; then the first name goes.
        result = ::link(source.constData(), name.constData());
        if (result == 0) {
            ::unlink(source.constData());
        } else if (errno == EPERM || errno == ENOTSUP || errno == ENOSYS) {
            // A file system without hard links (FAT, some network ones): look, then move.
            if (QFileInfo(to).exists() || QFileInfo(to).isSymLink()) {
                return Moved::NameTaken;
            }
            result = ::rename(source.constData(), name.constData());
        }
    }
    if (result == 0) {
        return Moved::Done;
    }
    if (errno == EEXIST) {
        return Moved::NameTaken;
    }
    error = QString::fromLocal8Bit(std::strerror(errno));
    return Moved::Failed;
#endif
}

}  // namespace

bool fileNameFree(const QString& path, LinkRule links, QString& error) {
    QString target = path;
    if (links == LinkRule::WriteThrough && !resolveLinks(target, error)) {
        return false;
    }
    const QFileInfo info(target);
    if (info.isSymLink() || !info.exists() || info.isFile()) {
        return true;
    }
    // A rename would put a regular file in place of a device or a pipe (as root even of
    // /dev/null): what is there is not ours to replace.
    error = info.isDir() ? fileText(QT_TRANSLATE_NOOP("nocta::Files", "Это папка"))
                         : fileText(QT_TRANSLATE_NOOP(
                               "nocta::Files",
                               "Не обычный файл (устройство, канал или сокет); оставлен как есть"));
    return false;
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, LinkRule links, QString& error) {
    QString resolved = path;
    if (links == LinkRule::WriteThrough && !resolveLinks(resolved, error)) {
        return false;
    }
    if (!fileNameFree(resolved, LinkRule::Replace, error)) {
        return false;
    }
    const QFileInfo target(resolved);
    QFile file;
    if (!writeBeside(target, bytes, file, error)) {
        return false;
    }
    std::error_code ec;
    // rename() replaces the name itself: a symbolic link there is replaced, not followed.
    std::filesystem::rename(QFileInfo(file.fileName()).filesystemAbsoluteFilePath(),
                            target.filesystemAbsoluteFilePath(), ec);
    if (ec) {
        error = QString::fromStdString(ec.message());
        file.remove();
        return false;
    }
    return true;
}

NewFile writeNewFile(const QString& path, const QByteArray& bytes, QString& error) {
    const QFileInfo target(path);
    // Whatever has the name (a file, a link, even a dangling one, a folder) keeps it.
    if (target.exists() || target.isSymLink()) {
        return NewFile::NameTaken;
    }
    QFile file;
    if (!writeBeside(target, bytes, file, error)) {
        return NewFile::Failed;
    }
    const Moved moved = moveToFreeName(file.fileName(), target.absoluteFilePath(), error);
    if (moved != Moved::Done) {
        file.remove();
    }
    return moved == Moved::Done        ? NewFile::Written
           : moved == Moved::NameTaken ? NewFile::NameTaken
                                       : NewFile::Failed;
}

bool folderTakesFiles(const QString& folder, QString& error) {
    // A file created and removed again: the one honest test that the folder takes new files.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".nocta-XXXXXX")));
    if (!probe.open()) {
        error = probe.errorString();
        return false;
    }
    return true;
}

}  // namespace nocta
