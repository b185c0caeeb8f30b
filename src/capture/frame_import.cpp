#include "capture/frame_import.h"

#include "capture/frame_image.h"
#include "files/file_text.h"

#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace nocta {

namespace {

// Far beyond any frame of the camera (752 x 288), and small enough that a hostile file costs
// little memory: the picture is held once more as 32-bit colour while it is turned grey.
constexpr int kMaxSide = 16384;
constexpr qint64 kMaxPixels = 16LL * 1024 * 1024;

// The file header and the longest fixed part of an info header bmpMissingRows reads.
constexpr int kBmpHeaderBytes = 14 + 40;
constexpr int kCoreHeaderSize = 12;  // the old OS/2 header: 16-bit sizes, never compressed
constexpr quint32 kUncompressed = 0;
constexpr quint32 kBitFields = 3;
constexpr quint32 kAlphaBitFields = 6;

template <typename T>
T field(const QByteArray& bytes, int at) {
    return qFromLittleEndian<T>(bytes.constData() + at);
}
}  // namespace

std::optional<MissingRows> bmpMissingRows(const QByteArray& header, qint64 fileSize) {
    if (header.size() < 14 + 4 || !header.startsWith("BM")) {
        return std::nullopt;
    }
    const qint64 dataAt = field<quint32>(header, 10);
    const quint32 infoSize = field<quint32>(header, 14);
    qint64 width = 0;
    qint64 rows = 0;
    int bits = 0;
    if (infoSize == kCoreHeaderSize && header.size() >= 14 + kCoreHeaderSize) {
        width = field<quint16>(header, 18);
        rows = field<quint16>(header, 20);
        bits = field<quint16>(header, 24);
    } else if (infoSize >= 40 && header.size() >= kBmpHeaderBytes) {
        const quint32 compression = field<quint32>(header, 30);
        if (compression != kUncompressed && compression != kBitFields &&
            compression != kAlphaBitFields) {
            return std::nullopt;
        }
        width = field<qint32>(header, 18);
        rows = std::abs(qint64{field<qint32>(header, 22)});
        bits = field<quint16>(header, 28);
    } else {
        return std::nullopt;
    }
    if (width <= 0 || rows <= 0 || rows > std::numeric_limits<int>::max() || bits <= 0 ||
        bits > 32) {
        return std::nullopt;
    }
    // Rows are stored whole and filled out to 4 bytes. Divided, not multiplied: the header's
    // sizes may be anything.
    const qint64 rowBytes = (width * bits + 31) / 32 * 4;
    const qint64 inFile = fileSize > dataAt ? (fileSize - dataAt) / rowBytes : 0;
    if (inFile >= rows) {
        return std::nullopt;
    }
    return MissingRows{static_cast<int>(inFile), static_cast<int>(rows)};
}

bool loadGreyFrame(const QString& path, ImportedFrame& frame, QString& error) {
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxSide || size.height() > kMaxSide ||
                           qint64{size.width()} * size.height() > kMaxPixels)) {
        error = fileText(QT_TRANSLATE_NOOP("nocta::Files", "%1 x %2 пикселей — слишком много"))
                    .arg(size.width())
                    .arg(size.height());
        return false;
    }
    // Qt reads a BMP cut short without a word: find out from the header how far the file goes,
    // and make the rows it never held black, whatever the reader left in them.
    std::optional<MissingRows> missing;
    bool topDown = false;
    if (QFile file(path); reader.format() == "bmp" && file.open(QIODevice::ReadOnly)) {
        const QByteArray header = file.read(kBmpHeaderBytes);
        missing = bmpMissingRows(header, file.size());
        topDown = header.size() >= kBmpHeaderBytes && field<quint32>(header, 14) >= 40 &&
                  field<qint32>(header, 22) < 0;
    }
    frame.truncated.reset();
    QImage read = reader.read();
    if (read.isNull()) {
        // A file cut short before its first row is not read at all; it is still said as cut.
        frame.truncated = missing;
        error = reader.errorString();
        return false;
    }
    // Pixel by pixel: the grey of (v, v, v) is exactly v, so a grey picture keeps its levels,
    // whatever colour handling Qt's own conversion to grey would bring.
    const QImage rgb = read.convertToFormat(QImage::Format_RGB32);
    frame.image = makeGreyFrame(rgb.size());
    // The rows the file held: the bottom ones of a file stored bottom-up, as BMP files are.
    int first = 0;
    int end = rgb.height();
    if (missing && missing->total == rgb.height()) {
        frame.truncated = missing;
        if (topDown) {
            end = missing->inFile;
        } else {
            first = rgb.height() - missing->inFile;
        }
    }
    for (int y = 0; y < rgb.height(); ++y) {
        uchar* out = frame.image.scanLine(y);
        if (y < first || y >= end) {
            std::fill_n(out, rgb.width(), uchar{0});
            continue;
        }
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            out[x] = static_cast<uchar>(qGray(in[x]));
        }
    }
    return true;
}

}  // namespace nocta
