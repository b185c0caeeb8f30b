/*
 * Changes the camera's settings one command at a time and packs them into the reply the panel
 * reads back. applyCommand stores what a command carries in the CameraState it is given and
 * returns a line of text for the log; settingsReply later reads the same state without changing
 * it. That state is the only link between the two, and nothing is kept here between calls.
 * Parameter bytes go into the state unscaled; only the two 11-bit registers are assembled from
 * parts, by the two masking helpers.
 */
#include "camsim/camera_state.h"

#include <cstdio>

#include "camsim/wire_codes.h"

namespace nocta::camsim {

namespace {

// snprintf cuts the text to 63 characters and a terminator, so a longer label would be shortened.
// The return builds a std::string from the array before the array goes out of scope.
std::string said(const char* what, int value) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %d", what, value);
    return text;
}

// Splits a night byte for the log only: 0x85 prints 5 followed by "automatic", 0x05 prints 5
// alone.
std::string night(const char* what, std::uint8_t byte) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %d%s", what, byte & 0x7F,
                  (byte & 0x80) != 0 ? " automatic" : "");
    return text;
}

// Replaces bits 8-10 of an 11-bit register.
std::uint16_t withHighBits(std::uint16_t reg, int bits) {
    // The 0x07 mask drops whatever lies above three bits, so a caller may pass a whole nibble or
    // more. With reg 0x134 and bits 0x0A the result is 0x034 | 0x200 = 0x234.
    return static_cast<std::uint16_t>((reg & 0x00FF) | ((bits & 0x07) << 8));
}

// Replaces bits 0-7 of an 11-bit register.
std::uint16_t withLowBits(std::uint16_t reg, std::uint8_t bits) {
    // The 0x0700 mask keeps what withHighBits wrote, so the two parts of a register may arrive in
    // either order and end in the same value.
    return static_cast<std::uint16_t>((reg & 0x0700) | bits);
}

}  // namespace

// Each case updates the state first and builds its text afterwards, which lets the register cases
// log the new whole value. Codes that are plain switches or key presses ignore param.
std::string applyCommand(CameraState& s, std::uint8_t code, std::uint8_t param) {
    switch (code) {
        case cmdLaserPulseWidth:
            s.laserPulseWidth = param;
            return said("laser pulse", param);
        case cmdLaserDelayCoarse:
            s.laserDelayCoarse = param;
            return said("laser delay coarse", param);
        case cmdLaserDelayMedium:
            s.laserDelayMedium = param;
            return said("laser delay medium", param);
        case cmdLaserDelayFine:
            s.laserDelayFine = param;
            return said("laser delay fine", param);
        case cmdRegHighBits:
            // One byte carries the top bits of both registers: the low nibble is for R000, the
            // high nibble for R011. A param of 0x52 puts 2 into bits 8-10 of R000 and 5 into those
            // of R011; bits 3 and 7 of param are masked away.
            s.regR000 = withHighBits(s.regR000, param);
            s.regR011 = withHighBits(s.regR011, param >> 4);
            return said("register high bits", param);
        case cmdRegR000:
            s.regR000 = withLowBits(s.regR000, param);
            // Logs the joined register, not the byte received: with 2 already in the high bits, a
            // param of 0x34 logs 564, which is 0x234.
            return said("R000", s.regR000);
        case cmdRegR011:
            s.regR011 = withLowBits(s.regR011, param);
            return said("R011", s.regR011);
        case cmdAltF2:
            ++s.altF2Count;
            return "Alt+F2";
        case cmdKeyP:
            ++s.keyPCount;
            return "key P";
        case cmdKeyT:
            ++s.keyTCount;
            return "key T";
        case cmdTitlesAuto:
            s.titles = Titles::automatic;
            return "titles auto";
        case cmdTitlesOn:
            s.titles = Titles::on;
            return "titles on";
        case cmdTitlesOff:
            s.titles = Titles::off;
            return "titles off";
        case cmdBlcOn:
            s.blc = true;
            return "BLC on";
        case cmdBlcOff:
            s.blc = false;
            return "BLC off";
        // The zoom x4 button sends this code too; the camera cannot tell the two apart.
        case cmdVerticalPos:
            s.verticalPos = param;
            return said("vertical position", param);
        case cmdHorizontalPos:
            s.horizontalPos = param;
            return said("horizontal position", param);
        case cmdZoom1:
            s.zoom = 1;
            return "zoom 1:1";
        case cmdZoom2:
            s.zoom = 2;
            return "zoom x2";
        case cmdGamma07:
            // Demo mode is not touched here: once gamma 0.45 has switched it on, choosing another
            // gamma leaves it on until cmdDemoOff.
            s.gamma = Gamma::g07;
            return "gamma 0.7";
        case cmdGamma1:
            s.gamma = Gamma::g1;
            return "gamma 1";
        // Demo mode on shares this code with gamma 0.45, so both take effect.
        case cmdGamma045:
            s.gamma = Gamma::g045;
            s.demo = true;
            return "gamma 0.45, demo on";
        case cmdDemoOff:
            s.demo = false;
            return "demo off";
        case cmdNightFields:
            // Stored with bit 7 still in place, because settingsReply sends the byte back as it
            // is.
            s.nightFields = param;
            return night("night fields", param);
        case cmdNightPixels:
            s.nightPixels = param;
            return night("night pixels", param);
        case cmdNightLines:
            s.nightLines = param;
            return night("night lines", param);
        case cmdSyncOn:
            s.sync = true;
            return "sync on";
        case cmdSyncOff:
            s.sync = false;
            return "sync off";
        case cmdGain:
            s.gain = param;
            // Zero is stored like any other value and goes back as 0 in the settings reply; only
            // the log wording differs.
            return param == 0 ? "gain automatic" : said("gain", param);
        case cmdBlackLevel:
            s.blackLevel = param;
            return said("black level", param);
        case cmdSampleGain:
            s.sampleGain = param;
            return said("sample gain", param);
        case cmdExceedOff:
            s.showExceed = false;
            return "show exceed off";
        case cmdExceedOn:
            s.showExceed = true;
            return "show exceed on";
        case cmdExposure:
            s.exposure = param;
            return said("exposure", param);
        case cmdSharpness:
            s.sharpness = param;
            return said("sharpness", param);
        case cmdContrastOff:
            s.contrast = false;
            return "contrast off";
        case cmdContrastOn:
            s.contrast = true;
            return "contrast on";
        case cmdInterlaceOff:
            s.interlace = false;
            return "interlacing off";
        case cmdInterlaceOn:
            s.interlace = true;
            return "interlacing on";
        case cmdAutoInterlaceOn:
            s.autoInterlace = true;
            return "automatic interlacing on";
        case cmdAutoInterlaceOff:
            s.autoInterlace = false;
            return "automatic interlacing off";
        case cmdAddressModeOn:
            s.addressedMode = true;
            return "addressed mode on";
        case cmdAddressModeOff:
            s.addressedMode = false;
            return "addressed mode off";
        case cmdSetAddress:
            s.address = param;
            return said("new address", param);
        case cmdFindAddress:
            ++s.findCount;
            return "find: picture marked";
        case cmdFreeze:
            // Sets the flag and nothing more, so later commands still change the other settings
            // while the picture is frozen.
            s.frozen = true;
            return "freeze";
        case cmdLive:
            s.frozen = false;
            return "live";
        case cmdVideoTestOn:
            s.videoTest = true;
            return "video test on";
        case cmdVideoTestOff:
            s.videoTest = false;
            return "video test off";
        case cmdAutoStopCount:
            s.autoStopCount = param;
            return said("auto-stop count", param);
        case cmdAutoStopThreshold:
            s.autoStopThreshold = param;
            return said("auto-stop threshold", param);
        default:
            return "unknown command, ignored";
    }
}

// A state at its defaults gives the marker, then 0, 0x00, 6, 0, 0x01, 0x00, 0x80, 0x80.
std::array<std::uint8_t, 9> settingsReply(const CameraState& s) {
    // Gamma 0.45 has no bit of its own: it is the case where 0x08 and 0x10 are both clear.
    std::uint8_t gammaFlags = 0x00;
    if (s.gamma == Gamma::g07) {
        gammaFlags = 0x08;
    } else if (s.gamma == Gamma::g1) {
        gammaFlags = 0x10;
    }
    std::uint8_t switches = 0;
    if (s.contrast) {
        switches |= 0x01;
    }
    if (s.blc) {
        switches |= 0x02;
    }
    // Bit 7 says that titles are not automatic, and bit 3 then tells off from on; automatic leaves
    // both clear. Contrast on, BLC off and titles off give 0x01 | 0x88 = 0x89.
    if (s.titles == Titles::on) {
        switches |= 0x80;
    } else if (s.titles == Titles::off) {
        switches |= 0x88;
    }
    // Only its position tells one byte from another, so an entry added or moved here shifts the
    // meaning of those after it.
    return {kSettingsMarker, s.exposure,    gammaFlags,    s.sharpness, s.gain,
            switches,        s.nightFields, s.nightPixels, s.nightLines};
}

}  // namespace nocta::camsim
