#pragma once

#include "protocol/settings_reply.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nocta {

// The metric families of the camera settings a reply carries, one a setting, from the settings
// table: nocta_camera_exposure_seconds, nocta_camera_gain_decibels, nocta_camera_gamma,
// nocta_camera_contrast_enabled, nocta_camera_titles{state}, nocta_camera_night_fields ...;
// where the camera may choose for itself an _auto family beside (1 while it does).
struct SettingFamily {
    std::string name;
    std::string help;
};
std::vector<SettingFamily> settingFamilies();

// One series of those families for a camera's settings: its family, its value, and the label of
// a state set ("state" of titles), empty for the others. A setting the camera chooses for
// itself has no value series, only its _auto one.
struct SettingSeries {
    std::string family;
    double value = 0;
    std::string state;
};
std::vector<SettingSeries> settingSeries(const CameraSettings& settings);

}  // namespace nocta
