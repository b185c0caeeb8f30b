#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace nocta {

// Saves the frame where the operator asked: a name ending in .bmp gets the grey BMP of the frame
// files, anything else PNG (".png" is added to any other name). Whole or not at all;
// on failure says why. `savedAs` is the name actually written.
bool exportFrame(const QImage& frame, const QString& path, QString& savedAs, QString& error);

// Writes the frame as PNG at exactly `path`, whole or not at all; on failure says why.
bool savePng(const QImage& frame, const QString& path, QString& error);

// The format a file name asks for, by its suffix: "bmp" for the grey BMP of the frame files,
// else a format one of Qt's image writers can write ("png", "jpeg", ...). Empty when no writer
// knows the suffix.
QByteArray imageFormatFor(const QString& path);

// The frame's bytes in `format` (imageFormatFor): the frame files' grey BMP for "bmp"; on failure
// says why.
bool encodeImage(const QImage& frame, const QByteArray& format, QByteArray& bytes, QString& error);

// Writes the frame at exactly `path` in the format of its name (imageFormatFor), whole or not at
// all; on failure, or for a suffix no writer knows, says why.
bool saveImage(const QImage& frame, const QString& path, QString& error);

}  // namespace nocta
