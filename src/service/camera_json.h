#pragma once

#include "protocol/settings_reply.h"

#include <QJsonObject>
#include <QString>

#include <vector>

namespace nocta {

// A camera's settings as the API shows them: the keys and values of a profile file.
QJsonObject cameraSettingsJson(const CameraSettings& settings);

// One series of nocta_camera_setting: the setting's name and its value; an automatic state is a
// series of its own ("gain_auto" 1).
struct SettingSample {
    QString setting;
    double value = 0;
};
std::vector<SettingSample> settingSamples(const CameraSettings& settings);

}  // namespace nocta
