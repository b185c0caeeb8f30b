#include "config/profile_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace nocta {

namespace {

// The same bound as the system's own resolution of symbolic links.
constexpr int kMaxLinkHops = 40;

// The path a write must replace: the final target of a chain of links, or the path itself.
bool resolveLinks(QString& path, QString& error) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        const QFileInfo info(path);
        if (!info.isSymLink()) {
            return true;
        }
        path = info.symLinkTarget();
    }
    error = QStringLiteral("Too many levels of symbolic links");
    return false;
}

}  // namespace

ProfileRead readProfileFile(const QString& path, QByteArray& bytes, QString& error) {
    bytes.clear();
    QString target = path;
    if (!resolveLinks(target, error)) {
        return ProfileRead::Failed;
    }
    const QFileInfo info(target);
    if (!info.exists()) {
        return ProfileRead::Missing;
    }
    if (info.isDir()) {
        error = QStringLiteral("Is a directory");
        return ProfileRead::Failed;
    }
    if (!info.isFile()) {
        error = QStringLiteral("Not a regular file");
        return ProfileRead::Failed;
    }
    const QString tooLarge =
        QStringLiteral("File too large: over %1 MiB, more than any settings file holds")
            .arg(kMaxProfileBytes >> 20);
    if (info.size() > kMaxProfileBytes) {
        error = tooLarge;
        return ProfileRead::Failed;
    }
    QFile file(target);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return ProfileRead::Failed;
    }
    // One byte more than allowed tells a file that grew since it was looked at.
    bytes = file.read(kMaxProfileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        bytes.clear();
        return ProfileRead::Failed;
    }
    if (bytes.size() > kMaxProfileBytes) {
        error = tooLarge;
        bytes.clear();
        return ProfileRead::Failed;
    }
    return ProfileRead::Read;
}

bool writeProfileFile(const QString& path, const QByteArray& bytes, QString& error) {
    QString target = path;
    if (!resolveLinks(target, error)) {
        return false;
    }
    QSaveFile file(target);
    // Unbuffered, so that a short write shows here: a buffered QSaveFile takes a write cut short
    // by a full disk for success and commits the cut file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        error = file.errorString();
        return false;
    }
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            error = file.error() != QFileDevice::NoError ? file.errorString()
                                                         : QStringLiteral("Write failed");
            file.cancelWriting();
            return false;
        }
        done += n;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace nocta
