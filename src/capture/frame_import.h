#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace nocta {

// A BMP file that ends before its last row: how many whole rows it holds of those its header
// gives.
struct MissingRows {
    int inFile = 0;
    int total = 0;
    bool operator==(const MissingRows&) const = default;
};

// A saved frame as the viewer shows it.
struct ImportedFrame {
    QImage image;
    // Set when the file was cut short: the rows it did not hold are black in `image`.
    std::optional<MissingRows> truncated;
};

// Reads a saved frame (BMP, PNG, or any picture Qt reads) as an 8-bit grey frame like the
// viewer's: a grey picture keeps its levels exactly, a colour one is shown by its grey level.
// False with the reason when the file cannot be read or is too large to show. A BMP file cut
// short is read as far as it goes and said in `truncated`, also when nothing of it could be read.
bool loadGreyFrame(const QString& path, ImportedFrame& frame, QString& error);

// The rows an uncompressed BMP file holds, when fewer than its header gives; nothing for a whole
// file, another kind of file, or a compressed BMP (whose rows have no fixed size).
std::optional<MissingRows> bmpMissingRows(const QByteArray& header, qint64 fileSize);

}  // namespace nocta
