#pragma once

#include "picture/picture_check.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace nocta {

// What the service keeps of one camera's pictures: its baseline, its last checked frame and the
// judgement of it, and for how many checks in a row each problem has been seen.
struct CameraPictures {
    std::optional<PictureFrame> baseline;
    std::optional<PictureFrame> last;
    std::optional<PictureReport> report;
    qint64 checkedMs = 0;  // milliseconds since the epoch of the last check
    std::map<Problem, int> runs;
};

// One line's pictures under the service's state directory, one folder a camera
// (pictures/LINE/ADDRESS): baseline.png with baseline.json (the settings it was taken at), and the
// last PictureKeep checked frames, check-<time>.png. Each file is written whole or not at all.
// Without a state directory, or one that takes no files (said once), nothing is kept beyond
// what the service holds in memory, and checks go on.
class PictureStore {
public:
    PictureStore(QString stateDirectory, QString line, int keep,
                 std::function<void(const QString&)> say);

    // What a previous run kept of the camera: its baseline and its newest checked frame.
    CameraPictures load(int address) const;
    void keepCheck(int address, const PictureFrame& frame, qint64 ms);
    void keepBaseline(int address, const PictureFrame& frame);
    void removeBaseline(int address);

    // A frame as the files hold it: PNG of its rows alone.
    static QByteArray png(const PictureFrame& frame);

private:
    QString folder(int address) const;
    bool write(const QString& path, const QByteArray& bytes);

    QString root_;  // empty: nothing is kept
    int keep_;
    std::function<void(const QString&)> say_;
    mutable bool failed_ = false;  // said once
};

}  // namespace nocta
