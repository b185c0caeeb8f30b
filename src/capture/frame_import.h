#pragma once

#include <QImage>
#include <QString>

namespace nocta {

// Reads a saved frame (BMP, PNG, or any picture Qt reads) as an 8-bit grey frame like the
// viewer's: a grey picture keeps its levels exactly, a colour one is shown by its grey level.
// False with the reason when the file cannot be read or is too large to show.
bool loadGreyFrame(const QString& path, QImage& frame, QString& error);

}  // namespace nocta
