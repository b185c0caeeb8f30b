#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace nocta {

// The frame as an 8-bit grey BMP file: the 54-byte header, a 256-entry grey colour table and
// the rows bottom-up, with 0 in "important colours" (which Qt's own writer does not give).
// `frame` is an 8-bit indexed image; rows of a width that is not a multiple of 4 are filled out
// with zero bytes, as the format wants.
QByteArray encodeGreyBmp(const QImage& frame);

// Writes the file whole or not at all, replacing a symbolic link of its name (writeWholeFile).
// On failure says why.
bool saveGreyBmp(const QImage& frame, const QString& path, QString& error);

}  // namespace nocta
