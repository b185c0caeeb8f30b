#pragma once

#include "protocol/settings_reply.h"

#include <QString>

#include <vector>

namespace nocta {

// One series of nocta_camera_setting: the setting's name and its value; an automatic state is a
// series of its own ("gain_auto" 1).
struct SettingSample {
    QString setting;
    double value = 0;
};

// The settings a reply carries as numbers, by the settings table's names: a slider's position, a
// switch as 0/1, gamma as its number, "on"/"off" words as 1/0; automatic gain, titles and night
// stages give an "_auto" series of 0/1 beside.
std::vector<SettingSample> settingSamples(const CameraSettings& settings);

}  // namespace nocta
