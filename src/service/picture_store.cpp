/*
 * Keeps camera frames as PNG files in one folder per camera, and reads them back at the next
 * start. Writes go through write(), which stops trying after its first failure, so callers need no
 * error handling of their own. An empty root_ turns off reading, writing and removal alike.
 */
#include "service/picture_store.h"

#include "config/profile_json.h"
#include "files/atomic_file.h"
#include "files/bounded_read.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

namespace nocta {

namespace {

constexpr qint64 kMaxPictureFile = 4 << 20;

// A file that cannot be read or decoded gives a null image, which load() takes as no picture. The
// rest come out as 8-bit grey, whatever the PNG's own format.
QImage readPng(const QString& path) {
    QByteArray bytes;
    QString why;
    if (readBoundedFile(path, kMaxPictureFile, bytes, why) != FileRead::Read) {
        return {};
    }
    QImage image;
    image.loadFromData(bytes, "PNG");
    return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_Grayscale8);
}

}  // namespace

PictureStore::PictureStore(QString stateDirectory, QString line, int keep,
                           std::function<void(const QString&)> say)
    : root_(stateDirectory.isEmpty()
                ? QString()
                : QDir(stateDirectory).filePath(QStringLiteral("pictures/") + line)),
      keep_(keep),
      say_(std::move(say)) {}

QString PictureStore::folder(int address) const {
    return QDir(root_).filePath(QString::number(address));
}

QByteArray PictureStore::png(const PictureFrame& frame) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Zero rows means the whole image; 64 rows of a 288-row image give a PNG 64 high.
    const int rows = frame.rows > 0 ? frame.rows : frame.image.height();
    frame.image.copy(0, 0, frame.image.width(), rows).save(&buffer, "PNG");
    return bytes;
}

bool PictureStore::write(const QString& path, const QByteArray& bytes) {
    if (root_.isEmpty() || failed_) {
        return false;
    }
    QString why;
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) {
        why = QStringLiteral("cannot make the folder %1").arg(dir);
    } else if (writeWholeFile(path, bytes, LinkRule::Replace, why)) {
        return true;
    }
    // The flag stays set for the life of the store: later writes return false at once, and the
    // message is not repeated.
    failed_ = true;
    say_(QStringLiteral("cannot keep pictures in %1: %2; the checks go on without keeping frames")
             .arg(root_, why));
    return false;
}

CameraPictures PictureStore::load(int address) const {
    CameraPictures out;
    if (root_.isEmpty()) {
        return out;
    }
    const QDir dir(folder(address));
    const QImage baseline = readPng(dir.filePath(QStringLiteral("baseline.png")));
    if (!baseline.isNull()) {
        PictureFrame frame;
        frame.image = baseline;
        // A baseline whose settings file is missing or unreadable still counts, just without
        // settings.
        if (auto settings = loadProfileFile(dir.filePath(QStringLiteral("baseline.json")));
            std::holds_alternative<SettingsProfile>(settings)) {
            frame.settings = std::get<SettingsProfile>(settings);
        }
        out.baseline = frame;
    }
    // The names hold a UTC time of fixed width, so reversed name order puts the newest first.
    const QStringList checks =
        dir.entryList({QStringLiteral("check-*.png")}, QDir::Files, QDir::Name | QDir::Reversed);
    if (!checks.isEmpty()) {
        const QImage last = readPng(dir.filePath(checks.first()));
        if (!last.isNull()) {
            out.last = PictureFrame{last, 0, std::nullopt};
        }
    }
    return out;
}

void PictureStore::keepCheck(int address, const PictureFrame& frame, qint64 ms) {
    // With nothing to keep, the frame would be written only to be removed again below.
    if (keep_ <= 0) {
        return;
    }
    const QString name = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
                             .toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
    if (!write(QDir(folder(address)).filePath(QStringLiteral("check-%1.png").arg(name)),
               png(frame))) {
        return;
    }
    // The oldest go beyond the number kept.
    QDir dir(folder(address));
    const QStringList checks =
        dir.entryList({QStringLiteral("check-*.png")}, QDir::Files, QDir::Name | QDir::Reversed);
    // With keep_ at 3 and five files, indexes 3 and 4 go, the two oldest.
    for (qsizetype i = keep_; i < checks.size(); ++i) {
        dir.remove(checks[i]);
    }
}

void PictureStore::keepBaseline(int address, const PictureFrame& frame) {
    const QDir dir(folder(address));
    if (!write(dir.filePath(QStringLiteral("baseline.png")), png(frame))) {
        return;
    }
    if (frame.settings) {
        write(dir.filePath(QStringLiteral("baseline.json")),
              profileToJson(*frame.settings, QStringLiteral("The settings the camera held when "
                                                            "its picture baseline was taken.")));
    } else {
        // Settings left by an earlier baseline would otherwise be loaded as those of the new
        // picture.
        QDir(dir).remove(QStringLiteral("baseline.json"));
    }
}

void PictureStore::removeBaseline(int address) {
    // An empty root would make the folder relative to the working directory, and files there would
    // be removed.
    if (root_.isEmpty()) {
        return;
    }
    QDir dir(folder(address));
    dir.remove(QStringLiteral("baseline.png"));
    dir.remove(QStringLiteral("baseline.json"));
}

}  // namespace nocta
