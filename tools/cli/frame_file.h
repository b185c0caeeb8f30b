#pragma once

#include <QImage>
#include <QString>

namespace nocta::cli {

// The file of frame `number` in a series: the name as given for a single frame, else the name
// with "_number" before its extension (night.bmp -> night_7.bmp).
QString seriesFileName(const QString& name, int number, bool series);

// Writes the frame whole or not at all: PNG when the name ends in .png, the panel's 8-bit BMP
// otherwise. On failure says why.
bool saveFrame(const QImage& frame, const QString& path, QString& error);

}  // namespace nocta::cli
