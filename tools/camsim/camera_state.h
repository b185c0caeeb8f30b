// What the camera remembers, how each command changes it, and the settings reply built from it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace nocta::camsim {

enum class Gamma : std::uint8_t { g045, g07, g1 };
enum class Titles : std::uint8_t { automatic, on, off };

// The camera's settings. Values keep the parameter byte as it arrived, so the settings reply
// hands the panel back exactly what it sent. Defaults are those of a camera fresh from power-up.
struct CameraState {
    // Picture: exposure 0, gamma 0.45, sharpness 6, automatic gain, contrast on, BLC off,
    // titles automatic, video test off, live picture.
    std::uint8_t exposure = 0;
    Gamma gamma = Gamma::g045;
    std::uint8_t sharpness = 6;
    std::uint8_t gain = 0;  // 0: automatic
    std::uint8_t blackLevel = 16;
    bool contrast = true;
    bool blc = false;
    Titles titles = Titles::automatic;
    bool videoTest = false;
    bool interlace = false;
    bool autoInterlace = false;
    bool frozen = false;

    // Night mode, in the layout of the night commands: bit 7 automatic, bits 0-6 the value.
    // Fields 0 with automatic off; pixels and lines automatic at 0.
    std::uint8_t nightFields = 0x00;
    std::uint8_t nightPixels = 0x80;
    std::uint8_t nightLines = 0x80;

    // Engineering: the two 11-bit front-end registers, sample gain, position, zoom, modes.
    std::uint16_t regR000 = 0;
    std::uint16_t regR011 = 0;
    std::uint8_t sampleGain = 32;
    std::uint8_t horizontalPos = 0;
    std::uint8_t verticalPos = 0;
    int zoom = 1;
    bool demo = false;
    bool sync = false;

    // Laser illuminator timing.
    std::uint8_t laserPulseWidth = 0;
    std::uint8_t laserDelayCoarse = 0;
    std::uint8_t laserDelayMedium = 0;
    std::uint8_t laserDelayFine = 1;

    // Automatic stop.
    bool showExceed = false;
    std::uint8_t autoStopCount = 0;
    std::uint8_t autoStopThreshold = 0;

    // Key commands whose effect belongs to the camera's firmware: only counted.
    int keyPCount = 0;
    int keyTCount = 0;
    int altF2Count = 0;

    // Bus and line.
    std::uint8_t address = 0;
    bool addressedMode = false;
    int baud = 9600;
    int findCount = 0;

    bool operator==(const CameraState&) const = default;
};

// Applies one accepted command code (not a request) and describes what it did, for the log.
// A code the camera does not know changes nothing and says so.
std::string applyCommand(CameraState& state, std::uint8_t code, std::uint8_t param);

// The nine-byte settings reply: marker, exposure, gamma flags, sharpness, gain, switch flags and
// the three night bytes.
std::array<std::uint8_t, 9> settingsReply(const CameraState& state);

}  // namespace nocta::camsim
