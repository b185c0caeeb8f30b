#include "capture/frame_image.h"

#include <QList>

namespace nocta {

QImage makeGreyFrame() {
    QImage image(kFrameWidth, kFrameHeight, QImage::Format_Indexed8);
    QList<QRgb> greys;
    greys.reserve(256);
    for (int i = 0; i < 256; ++i) {
        greys.append(qRgb(i, i, i));
    }
    image.setColorTable(greys);
    image.fill(128);  // mid grey until the first download
    return image;
}

}  // namespace nocta
