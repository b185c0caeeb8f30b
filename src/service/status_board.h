#pragma once

#include "picture/picture_check.h"
#include "protocol/settings_profile.h"
#include "protocol/settings_reply.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nocta {

// The last picture check of one camera.
struct PictureStatus {
    qint64 checkedMs = 0;  // milliseconds since the epoch
    int rows = 0;
    PictureReport report;
    std::map<Problem, int> runs;  // checks in a row that found each problem
    bool baseline = false;        // a baseline is kept for the camera
    QByteArray png;               // the checked frame's rows
};

// What the service knows of one camera.
struct CameraStatus {
    QString line;
    int address = 0;
    QString name;
    bool up = false;
    qint64 lastReplyMs = 0;  // milliseconds since the epoch; 0: never answered
    qint64 lastPollMs = 0;   // the last poll's attempt, answered or not; 0: never polled
    std::optional<CameraSettings> settings;
    bool hasProfile = false;
    QJsonObject wanted;  // the profile's settings, as a file writes them
    std::vector<SettingDifference> differences;
    std::optional<PictureStatus> picture;    // none before its first check
    std::map<std::string, double> restores;  // Enforce=yes: restores by result
};

// What the service knows of one line, and what it has counted there.
struct LineStatus {
    QString name;
    QString device;
    std::int32_t speed = 0;
    int pollSeconds = 0;
    bool open = false;
    bool scan = false;
    double lastCycleSeconds = 0;
    QString share;           // the share port's address, empty without one
    QString client;          // the share client's address while one is connected
    QString busy;            // why the line takes no request now ("frame"), empty when it does
    int pictureSeconds = 0;  // how often each camera's picture is checked; 0: never
    // Counted since the start: transactions by kind and result, and the rest by name.
    std::map<std::pair<std::string, std::string>, double> transactions;
    double clientSeconds = 0;
    double pollsDelayed = 0;
    double opens = 0;
    double openFailures = 0;
    double pictureLineSeconds = 0;  // line time spent on picture checks
};

// The one store of what the service knows of its lines and cameras: the lines' threads write it,
// the HTTP thread reads it for the JSON answers and the metrics. A reader never waits for a line,
// only for another reader or writer of this board.
class StatusBoard {
public:
    void setLine(const LineStatus& line);
    // Changes one line's entry under the board's lock.
    void updateLine(const QString& line, const std::function<void(LineStatus&)>& change);
    void countTransaction(const QString& line, const char* kind, const char* result);
    // Makes the line's camera list this one (a scan may find others), keeping what is known.
    void setCameras(const QString& line, const std::vector<std::uint8_t>& addresses,
                    const std::function<QString(int)>& nameOf, bool hasProfile);
    void setCamera(const CameraStatus& camera);
    // The line and its cameras are no more (a reload took the line away or restarts it).
    void removeLine(const QString& line);
    // Names the line's cameras again (the names file was read again).
    void renameCameras(const QString& line, const std::function<QString(int)>& nameOf);

    std::optional<CameraStatus> camera(const QString& line, int address) const;
    std::optional<LineStatus> line(const QString& name) const;
    std::vector<LineStatus> lines() const;
    std::vector<CameraStatus> cameras() const;

private:
    mutable std::mutex mutex_;
    std::map<QString, LineStatus> lines_;
    std::map<std::pair<QString, int>, CameraStatus> cameras_;
};

QJsonObject lineJson(const LineStatus& line);
QJsonObject cameraJson(const CameraStatus& camera);
// The camera's last picture check: its report, when it was made, and whether a baseline is kept.
QJsonObject pictureStatusJson(const CameraStatus& camera);
// Settings that differ, each {"setting", "wanted", "found"} with the values as a profile file
// writes them (5, "auto", {"value": 8, "auto": true}).
QJsonArray differencesJson(const std::vector<SettingDifference>& differences,
                           const QJsonObject& wanted, const CameraSettings& found);

}  // namespace nocta
