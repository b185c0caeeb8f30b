// The bytes of the camera's wire protocol, as the camera reads them.
#pragma once

#include <cstdint>

namespace nocta::camsim {

// Command codes: code, parameter, checksum; optionally behind the address prefix.
enum CmdCode : std::uint8_t {
    cmdLaserPulseWidth = 102,
    cmdLaserDelayCoarse = 104,
    cmdLaserDelayMedium = 106,
    cmdLaserDelayFine = 108,
    cmdRegHighBits = 110,
    cmdAltF2 = 121,
    cmdTitlesAuto = 124,
    cmdBlcOn = 128,
    cmdBlcOff = 130,
    cmdVerticalPos = 134,
    cmdZoom2 = 136,
    cmdGamma07 = 138,
    cmdGamma045 = 140,
    cmdGamma1 = 142,
    cmdDemoOff = 143,
    cmdNightFields = 144,
    cmdNightPixels = 146,
    cmdNightLines = 148,
    cmdSyncOn = 150,
    cmdHorizontalPos = 152,
    cmdSyncOff = 156,
    cmdKeyT = 158,
    cmdRegR000 = 176,
    cmdGain = 178,
    cmdBlackLevel = 180,
    cmdRegR011 = 182,
    cmdSampleGain = 184,
    cmdZoom1 = 186,
    cmdExceedOff = 188,
    cmdExceedOn = 190,
    cmdExposure = 192,
    cmdSharpness = 198,
    cmdContrastOff = 200,
    cmdContrastOn = 202,
    cmdInterlaceOff = 204,
    cmdInterlaceOn = 206,
    cmdKeyP = 208,
    cmdTitlesOff = 210,
    cmdTitlesOn = 212,
    cmdAutoInterlaceOn = 214,
    cmdAutoInterlaceOff = 216,
    cmdAddressModeOn = 224,
    cmdSetAddress = 226,
    cmdAddressModeOff = 228,
    cmdFreeze = 232,
    cmdLive = 236,
    cmdFindAddress = 238,
    cmdVideoTestOn = 244,
    cmdVideoTestOff = 246,
    cmdAutoStopCount = 250,
    cmdAutoStopThreshold = 254,
};

// Openers of the request-and-reply transactions.
enum ReqCode : std::uint8_t {
    reqLoopback = 0x0F,
    reqReadFrame = 0xE6,
    reqReadSettings = 0xF2,
    reqSetSpeed = 0xFC,
};

// The panel's answers to a frame block.
enum BlockAnswer : std::uint8_t {
    blkNext = 0xFF,
    blkStop = 0xF8,
    blkResend = 0xF0,
};

inline constexpr std::uint8_t kAddressPrefix = 0x55;
inline constexpr std::uint8_t kAddressOffset = 0x40;
inline constexpr std::uint8_t kSettingsMarker = 0xFF;
inline constexpr std::uint8_t kFrameStart = 0xAA;

inline constexpr int kFrameWidth = 752;
inline constexpr int kFrameHeight = 288;
inline constexpr int kBlockRows = 4;
inline constexpr int kBlockPixels = kFrameWidth * kBlockRows;  // 3008
inline constexpr int kBlockCount = kFrameHeight / kBlockRows;  // 72
inline constexpr int kLoopbackLength = 753;                    // 752 pattern bytes and a blank

// The name of a command or request code, or nullptr for a code the camera does not know.
const char* codeName(std::uint8_t code);

}  // namespace nocta::camsim
