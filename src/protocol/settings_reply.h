#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

namespace nocta {

enum class Gamma { g045, g07, g1 };
enum class Titles { Auto, On, Off };

// One night-mode stage as the camera reports it: the automatic flag (bit 7) and the position.
struct NightStage {
    bool automatic = false;
    int position = 0;
    bool operator==(const NightStage&) const = default;
};

// The camera's picture and night-mode settings from the nine-byte reply, each value already
// limited to the range of the control that shows it.
struct CameraSettings {
    int exposure = 0;
    Gamma gamma = Gamma::g045;
    int sharpness = 0;
    int gain = 9;
    bool contrast = false;
    bool blc = false;
    Titles titles = Titles::Auto;
    NightStage fields;
    NightStage pixels;
    NightStage lines;
    bool operator==(const CameraSettings&) const = default;
};

// Decodes a reply; nothing when it is short (fewer than nine bytes delivered) or its marker is
// not 0xFF.
std::optional<CameraSettings> decodeSettingsReply(std::span<const std::uint8_t> reply);

// The first value of a nine-byte reply that no camera sends, as "exposure 255 is out of 0..15";
// empty when each lies in the range its command carries: exposure 0..15, sharpness 0..8, night
// fields 0..12, pixels 0..7, lines 0..3 (the night stages beside their automatic bit). Gamma,
// gain and the switch flags may be any byte. A line that only streams noise (0xFF without end)
// fails here.
QString implausibleSetting(std::span<const std::uint8_t> reply);

}  // namespace nocta
