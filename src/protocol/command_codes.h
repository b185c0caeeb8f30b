#pragma once

#include <cstdint>

// Every command code the panel pends and every fixed byte of the request-and-reply exchanges.
// Other modules take them from here and nowhere else.
namespace nocta::cmd {

// Commands: code, parameter, checksum (with the address prefix in addressed mode).
inline constexpr std::uint8_t cmdLaserPulseWidth = 102;
inline constexpr std::uint8_t cmdLaserDelayCoarse = 104;
inline constexpr std::uint8_t cmdLaserDelayMedium = 106;
inline constexpr std::uint8_t cmdLaserDelayFine = 108;
inline constexpr std::uint8_t cmdRegHighBits = 110;
inline constexpr std::uint8_t cmdAltF2 = 121;
inline constexpr std::uint8_t cmdTitlesAuto = 124;
inline constexpr std::uint8_t cmdBlcOn = 128;
inline constexpr std::uint8_t cmdBlcOff = 130;
inline constexpr std::uint8_t cmdVerticalPos = 134;  // also the x4 zoom button
inline constexpr std::uint8_t cmdZoom2 = 136;
inline constexpr std::uint8_t cmdGamma07 = 138;
inline constexpr std::uint8_t cmdGamma045 = 140;  // also demo mode on
inline constexpr std::uint8_t cmdGamma1 = 142;
inline constexpr std::uint8_t cmdDemoOff = 143;
inline constexpr std::uint8_t cmdNightFields = 144;
inline constexpr std::uint8_t cmdNightPixels = 146;
inline constexpr std::uint8_t cmdNightLines = 148;
inline constexpr std::uint8_t cmdSyncOn = 150;
inline constexpr std::uint8_t cmdHorizontalPos = 152;
inline constexpr std::uint8_t cmdSyncOff = 156;
inline constexpr std::uint8_t cmdKeyT = 158;
inline constexpr std::uint8_t cmdRegR000 = 176;
inline constexpr std::uint8_t cmdGain = 178;
inline constexpr std::uint8_t cmdBlackLevel = 180;
inline constexpr std::uint8_t cmdRegR011 = 182;
inline constexpr std::uint8_t cmdSampleGain = 184;
inline constexpr std::uint8_t cmdZoom1 = 186;
inline constexpr std::uint8_t cmdExceedOff = 188;
inline constexpr std::uint8_t cmdExceedOn = 190;
inline constexpr std::uint8_t cmdExposure = 192;
inline constexpr std::uint8_t cmdSharpness = 198;
inline constexpr std::uint8_t cmdContrastOff = 200;
inline constexpr std::uint8_t cmdContrastOn = 202;
inline constexpr std::uint8_t cmdInterlaceOff = 204;
inline constexpr std::uint8_t cmdInterlaceOn = 206;
inline constexpr std::uint8_t cmdKeyP = 208;
inline constexpr std::uint8_t cmdTitlesOff = 210;
inline constexpr std::uint8_t cmdTitlesOn = 212;
inline constexpr std::uint8_t cmdAutoInterlaceOn = 214;
inline constexpr std::uint8_t cmdAutoInterlaceOff = 216;
inline constexpr std::uint8_t cmdAddressModeOn = 224;
inline constexpr std::uint8_t cmdSetAddress = 226;
inline constexpr std::uint8_t cmdAddressModeOff = 228;
inline constexpr std::uint8_t cmdFreeze = 232;
inline constexpr std::uint8_t cmdLive = 236;
inline constexpr std::uint8_t cmdFindAddress = 238;
inline constexpr std::uint8_t cmdVideoTestOn = 244;
inline constexpr std::uint8_t cmdVideoTestOff = 246;
inline constexpr std::uint8_t cmdAutoStopCount = 250;
inline constexpr std::uint8_t cmdAutoStopThreshold = 254;
inline constexpr std::uint8_t cmdIdle = 255;  // never sent

// Fixed parameters.
inline constexpr std::uint8_t paramKeyP = 210;

// Request-and-reply exchanges.
inline constexpr std::uint8_t AddressPrefix = 0x55;  // then the address, then address + 0x40
inline constexpr std::uint8_t AddressPrefixOffset = 0x40;
inline constexpr std::uint8_t reqLoopback = 0x0F;
inline constexpr std::uint8_t reqReadFrame = 0xE6;
inline constexpr std::uint8_t reqReadSettings = 0xF2;
inline constexpr std::uint8_t reqSetSpeed = 0xFC;
inline constexpr std::uint8_t reqParam = 0x01;  // parameter of the settings and frame requests

// PC's answers to a frame block.
inline constexpr std::uint8_t blkNext = 0xFF;
inline constexpr std::uint8_t blkStop = 0xF8;
inline constexpr std::uint8_t blkResend = 0xF0;

// Camera to PC.
inline constexpr std::uint8_t settingsMarker = 0xFF;
inline constexpr int settingsReplySize = 9;
inline constexpr std::uint8_t frameStart = 0xAA;
inline constexpr std::uint8_t loopbackEcho = 0x0F;

// A frame on the line: the start byte, then 72 blocks of 3008 pixel bytes and their sum.
inline constexpr int frameBlocks = 72;
inline constexpr int blockPixels = 3008;
inline constexpr int blockBytes = blockPixels + 1;
// The loop-back test: the opener alone, then 752 pattern bytes and a blank; the camera echoes
// the opener, the pattern and the blank.
inline constexpr int loopbackPatternBytes = 752;
inline constexpr std::uint8_t loopbackBlank = 0x20;
inline constexpr int loopbackFrameBytes = loopbackPatternBytes + 1;
inline constexpr int loopbackEchoBytes = loopbackFrameBytes + 1;

// The positions the picture and night-mode commands carry: each slider's range.
struct ParamRange {
    int low;
    int high;
    constexpr bool contains(int v) const { return v >= low && v <= high; }
    constexpr bool operator==(const ParamRange&) const = default;
};
inline constexpr ParamRange exposureRange{0, 15};
inline constexpr ParamRange gainRange{9, 255};  // 9, the low end, is automatic gain: parameter 0
inline constexpr ParamRange blackLevelRange{1, 255};
inline constexpr ParamRange sharpnessRange{0, 8};
inline constexpr ParamRange nightFieldsRange{0, 12};
inline constexpr ParamRange nightFieldsAutoRange{0, 8};  // while automatic fields are on
inline constexpr ParamRange nightPixelsRange{0, 7};
inline constexpr ParamRange nightLinesRange{0, 3};

}  // namespace nocta::cmd
