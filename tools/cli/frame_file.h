#pragma once

#include <QImage>
#include <QString>

namespace nocta::cli {

// The file of frame `number` in a series: the name as given for a single frame, else the name
// with "_number" before its extension (night.bmp -> night_7.bmp).
QString seriesFileName(const QString& name, int number, bool series);

// What stands in the way of writing `path`, looked at before anything goes on the line: a suffix
// no image writer knows (kUsage), a missing folder, one this user may not write in, or a folder,
// a device or a pipe of the file's name (kFileNotWritten; a series file takes another name
// instead). kOk when nothing does; otherwise says what.
int checkFrameFile(const QString& path, bool series);

// Writes the frame whole or not at all, in the format its name asks for: the panel's 8-bit BMP
// for .bmp or no suffix, else the Qt image writer of that suffix (.png, .jpg...). A single frame
// replaces a file or a symbolic link of its name; a series' frame never replaces anything and
// takes, when its name is taken, the first free of name-2, name-3... (night_7-2.bmp), as the
// panel's series does. `savedAs` is the path written. On failure says why.
bool saveFrame(const QImage& frame, const QString& path, bool series, QString& savedAs,
               QString& error);

}  // namespace nocta::cli
