/*
 * Names, tests and writes the image files of downloaded frames. The suffix of the name steers all
 * of it: it picks the format and marks the place where a series number goes in. checkFrameFile
 * only looks at the path, so that a caller can refuse it early, and saveFrame does the writing
 * later by the same rules for suffixes and series.
 */
#include "frame_file.h"

#include "capture/bmp_file.h"
#include "capture/frame_export.h"
#include "capture/series_file.h"
#include "cli_line.h"
#include "commands.h"
#include "exit_codes.h"
#include "files/atomic_file.h"

#include <QDir>
#include <QFileInfo>

namespace nocta::cli {

QString seriesFileName(const QString& name, int number, bool series) {
    if (!series) {
        return name;
    }
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    // The extra 1 takes off the dot: night.bmp has 9 characters and a suffix of 3, which leaves
    // the 5 of night. Only the last suffix counts, so a.tar.gz becomes a.tar_7.gz.
    const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    return QStringLiteral("%1_%2").arg(stem).arg(number) +
           (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

int checkFrameFile(const QString& path, bool series) {
    const QFileInfo info(path);
    // A name without a suffix passes, since saveFrame writes it as BMP.
    if (!info.suffix().isEmpty() && imageFormatFor(path).isEmpty()) {
        return usageError(QStringLiteral("grab"),
                          QStringLiteral("%1: no image writer knows the suffix .%2; use .bmp, "
                                         ".png, .jpg or another one Qt writes")
                              .arg(path, info.suffix()));
    }
    if (info.isDir()) {
        complain(QStringLiteral("cannot write %1: a folder has that name").arg(path));
        return kFileNotWritten;
    }
    // Only a single frame needs this very name; a series moves on to a free one when it writes.
    if (QString error; !series && !fileNameFree(path, LinkRule::Replace, error)) {
        complain(QStringLiteral("cannot write %1: %2").arg(path, error));
        return kFileNotWritten;
    }
    if (QString error; !folderTakesFiles(info.absolutePath(), error)) {
        complain(QStringLiteral("cannot write %1 in %2: %3")
                     .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()), error));
        return kFileNotWritten;
    }
    return kOk;
}

bool saveFrame(const QImage& frame, const QString& path, bool series, QString& savedAs,
               QString& error) {
    // Set before anything can fail, so that the caller has a name for its message.
    savedAs = path;
    const QFileInfo info(path);
    if (!series) {
        return info.suffix().isEmpty() ? saveGreyBmp(frame, path, error)
                                       : saveImage(frame, path, error);
    }
    QByteArray bytes;
    const QString suffix = info.suffix();
    // Encoded in memory first, so a frame that cannot be encoded never takes a file name.
    if (!encodeImage(frame, suffix.isEmpty() ? QByteArray("bmp") : imageFormatFor(path), bytes,
                     error)) {
        return false;
    }
    // The name as given, less its suffix: a relative name stays relative in what is said.
    const QString stem = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    return writeFreeName(bytes, stem, suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix,
                         savedAs, error);
}

}  // namespace nocta::cli
