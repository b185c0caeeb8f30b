#pragma once

#include <QImage>
#include <QString>

namespace nocta::cli {

// The file of frame `number` in a series: the name as given for a single frame, else the name
// with "_number" before its extension (night.bmp -> night_7.bmp).
QString seriesFileName(const QString& name, int number, bool series);

// What stands in the way of writing `path`, looked at before anything goes on the line: a suffix
// no image writer knows (kUsage), a missing folder, one this user may not write in, or a folder
// of the file's name (kFileNotWritten). kOk when nothing does; otherwise says what.
int checkFrameFile(const QString& path);

// Writes the frame whole or not at all, in the format its name asks for: the panel's 8-bit BMP
// for .bmp or no suffix, else the Qt image writer of that suffix (.png, .jpg...). A symbolic link
// of that name is replaced. On failure says why.
bool saveFrame(const QImage& frame, const QString& path, QString& error);

}  // namespace nocta::cli
