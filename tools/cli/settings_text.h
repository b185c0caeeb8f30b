#pragma once

#include "protocol/settings_reply.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace nocta::cli {

// The settings as a person reads them: one setting a line, the value and what the panel's label
// would show beside it.
QString settingsText(const CameraSettings& s);
// The same on one line, for the list of cameras a scan finds.
QString settingsLine(const CameraSettings& s);
// The settings as one JSON object on one line, in a profile's form; the address is included when
// the camera was addressed.
QString readbackJson(const CameraSettings& s, std::optional<std::uint8_t> address);

}  // namespace nocta::cli
