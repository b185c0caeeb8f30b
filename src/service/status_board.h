#pragma once

#include "protocol/settings_profile.h"
#include "protocol/settings_reply.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace nocta {

// What the last poll of one camera saw.
struct CameraStatus {
    QString line;
    int address = 0;
    QString name;
    bool up = false;
    qint64 lastReplyMs = 0;  // milliseconds since the epoch; 0: never answered
    std::optional<CameraSettings> settings;
    bool hasProfile = false;
    std::vector<SettingDifference> differences;
};

struct LineStatus {
    QString name;
    QString device;
    std::int32_t speed = 0;
    int pollSeconds = 0;
    bool open = false;
    bool scan = false;
    double lastCycleSeconds = 0;
    QString share;   // the share port's address, empty without one
    QString client;  // the share client's address while one is connected
};

// What the polls last saw, for the HTTP thread to read while the lines' threads write it. A reader
// never waits for a line, only for another reader or writer of this board.
class StatusBoard {
public:
    void setLine(const LineStatus& line);
    void setLineOpen(const QString& line, bool open);
    void setCycle(const QString& line, double seconds);
    void setLineSpeed(const QString& line, std::int32_t speed);
    void setLineClient(const QString& line, const QString& client);
    // Makes the line's camera list this one (a scan may find others), keeping what is known.
    void setCameras(const QString& line, const std::vector<std::uint8_t>& addresses,
                    const std::function<QString(int)>& nameOf, bool hasProfile);
    void setCamera(const CameraStatus& camera);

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

}  // namespace nocta
