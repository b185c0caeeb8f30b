#include "capture/frame_import.h"

#include "capture/frame_image.h"

#include <QImageReader>

namespace nocta {

namespace {
// Far beyond any frame of the camera (752 x 288), and small enough that a hostile file costs
// little memory: the picture is held once more as 32-bit colour while it is turned grey.
constexpr int kMaxSide = 16384;
constexpr qint64 kMaxPixels = 16LL * 1024 * 1024;
}  // namespace

bool loadGreyFrame(const QString& path, QImage& frame, QString& error) {
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxSide || size.height() > kMaxSide ||
                           qint64{size.width()} * size.height() > kMaxPixels)) {
        error = QStringLiteral("%1 x %2 pixels is too large").arg(size.width()).arg(size.height());
        return false;
    }
    QImage read = reader.read();
    if (read.isNull()) {
        error = reader.errorString();
        return false;
    }
    // Pixel by pixel: the grey of (v, v, v) is exactly v, so a grey picture keeps its levels,
    // whatever colour handling Qt's own conversion to grey would bring.
    const QImage rgb = read.convertToFormat(QImage::Format_RGB32);
    frame = makeGreyFrame(rgb.size());
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* out = frame.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            out[x] = static_cast<uchar>(qGray(in[x]));
        }
    }
    return true;
}

}  // namespace nocta
