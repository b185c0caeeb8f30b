#pragma once

#include "protocol/settings_reply.h"

#include <QJsonObject>

namespace nocta {

// A camera's settings as JSON, in the form a profile file gives them (automatic gain is "auto",
// a night stage is {"value": N, "auto": B}), so that a readback, an inventory and the line
// service's answers can be copied into a profile as they stand.
QJsonObject settingsJson(const CameraSettings& s);

}  // namespace nocta
