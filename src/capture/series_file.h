#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>

namespace nocta {

// The name, without extension, of frame `number` of a series, taken at `at` from the camera at
// `address`: "Nocta_A5_2026-12-16_21-07-09_0001". Names sort by the time they carry and hold no
// character a file system refuses (no colon).
QString seriesFrameStem(int address, const QDateTime& at, int number);

// Writes `bytes` as the new file `stem``suffix` (stem with its folder, suffix with its dot or
// empty) or, when that name is taken, the first free of stem-2, stem-3...: nothing already there
// is ever overwritten. Whole or not at all; `savedAs` is the path written. On failure says why.
bool writeFreeName(const QByteArray& bytes, const QString& stem, const QString& suffix,
                   QString& savedAs, QString& error);

// Writes the frame as the frame files' grey BMP into `folder` as `stem`.bmp or, when that name is
// taken, the first free of stem-2.bmp, stem-3.bmp...: nothing already in the folder is ever
// overwritten. Whole or not at all; `savedAs` is the path written. On failure says why.
bool saveSeriesFrame(const QImage& frame, const QString& folder, const QString& stem,
                     QString& savedAs, QString& error);

}  // namespace nocta
