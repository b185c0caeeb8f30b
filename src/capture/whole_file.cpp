#include "capture/whole_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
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

}  // namespace

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString& error) {
    const QFileInfo target(path);
    QFile file;
    if (!openBeside(target, file)) {
        error = file.errorString();
        return false;
    }
    const auto discard = [&file] {
        file.close();
        file.remove();
    };
    if (!writeAll(file, bytes, error) || !syncToDisk(file, error)) {
        discard();
        return false;
    }
    // An existing file keeps its permissions; a link's target says nothing about the new file.
    if (target.exists() && target.isFile() && !target.isSymLink()) {
        file.setPermissions(target.permissions());
    }
    file.close();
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

}  // namespace nocta
