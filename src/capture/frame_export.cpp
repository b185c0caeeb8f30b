/*
 * Turns a frame into image bytes and puts them in a file whose format follows the suffix of its
 * name. exportFrame settles between bmp and png and may lengthen the name; saveImage takes what
 * imageFormatFor accepts and refuses the rest. saveImage and savePng meet in saveEncoded, which
 * writes only after encodeImage has succeeded, so a frame that can't be encoded leaves the target
 * untouched.
 */
#include "capture/frame_export.h"

#include "capture/bmp_file.h"
#include "files/atomic_file.h"
#include "files/file_text.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

namespace nocta {

namespace {

// Encodes in memory first, so that writing the file has only the system's errors to report.
bool saveEncoded(const QImage& frame, const QString& path, const QByteArray& format,
                 QString& error) {
    QByteArray bytes;
    return encodeImage(frame, format, bytes, error) &&
           writeWholeFile(path, bytes, LinkRule::Replace, error);
}

}  // namespace

bool encodeImage(const QImage& frame, const QByteArray& format, QByteArray& bytes, QString& error) {
    // Must come before QImageWriter, which would otherwise write its own kind of BMP for the same
    // format name.
    if (format == "bmp") {
        bytes = encodeGreyBmp(frame);
        return true;
    }
    bytes.clear();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(frame)) {
        error = writer.errorString();
        return false;
    }
    return true;
}

bool exportFrame(const QImage& frame, const QString& path, QString& savedAs, QString& error) {
    savedAs = path;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QStringLiteral("bmp")) {
        return saveGreyBmp(frame, path, error);
    }
    // The suffix is lowered for comparison only: "A.PNG" stays "A.PNG", while "a.jpg" becomes
    // "a.jpg.png" and "a" becomes "a.png".
    if (suffix != QStringLiteral("png")) {
        savedAs += QStringLiteral(".png");
    }
    return savePng(frame, savedAs, error);
}

bool savePng(const QImage& frame, const QString& path, QString& error) {
    return saveEncoded(frame, path, "png", error);
}

QByteArray imageFormatFor(const QString& path) {
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    // "bmp" passes without asking Qt, since encodeImage handles it itself.
    if (suffix.isEmpty() ||
        (suffix != "bmp" && !QImageWriter::supportedImageFormats().contains(suffix))) {
        return {};
    }
    return suffix;
}

bool saveImage(const QImage& frame, const QString& path, QString& error) {
    const QByteArray format = imageFormatFor(path);
    if (format.isEmpty()) {
        error = fileText(QT_TRANSLATE_NOOP("nocta::Files",
                                           "ни один формат изображений не имеет расширения %1"))
                    .arg(path);
        return false;
    }
    return saveEncoded(frame, path, format, error);
}

}  // namespace nocta
