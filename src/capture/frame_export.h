#pragma once

#include <QImage>
#include <QString>

namespace nocta {

// Saves the frame where the operator asked: a name ending in .bmp gets the grey BMP of the frame
// files, anything else PNG (".png" is added to any other name). Whole or not at all;
// on failure says why. `savedAs` is the name actually written.
bool exportFrame(const QImage& frame, const QString& path, QString& savedAs, QString& error);

}  // namespace nocta
