#pragma once

#include <QJsonObject>
#include <QString>

namespace nocta {

// The names file's own name; it lies beside Nocta.ini.
inline const QString kCameraNamesFile = QStringLiteral("Nocta-names.json");

// The names the operator gives the cameras, per line (the device the port opens) and address, in
// a JSON file of their own beside Nocta.ini:
//   {"format": "nocta-names", "version": 1, "lines": {"/dev/ttyUSB0": {"3": "Gate"}}}
// Every save reads the file afresh and changes one entry only, so names given elsewhere (another
// panel, a hand edit) survive, and replaces it atomically. A file that cannot be read, is over the
// settings-file size bound or does not hold that shape is never written over.
class CameraNames {
public:
    explicit CameraNames(QString path);

    const QString& path() const { return path_; }

    // Reads the file again; a missing file holds no names. False, with the reason, when it cannot
    // be used: no names are known then, and save() refuses until a load succeeds.
    bool load(QString& error);

    // Why the file could not be used at the last load; empty when it could.
    const QString& problem() const { return unusable_; }

    // The name of the camera at `address` on `line`; empty when it has none.
    QString name(const QString& line, int address) const;

    // Gives the camera its name (an empty one removes it) and writes the file. False, with the
    // reason, when the file is unusable or cannot be written; it is then left as it was.
    bool save(const QString& line, int address, const QString& name, QString& error);

private:
    QString path_;
    QJsonObject lines_;
    // Why the file could not be used at the last load.
    QString unusable_;
};

}  // namespace nocta
