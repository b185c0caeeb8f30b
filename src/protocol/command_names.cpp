/*
 * Maps a command byte to the spelling of its constant through one switch, with no state. Each name
 * returned is a string literal, so the pointer stays valid for the life of the program and must
 * not be freed. The cases use the constants and not raw numbers, so a changed code value needs no
 * edit here, while a new constant needs its own case or it is answered with nullptr.
 */
#include "protocol/command_names.h"

#include "protocol/command_codes.h"

namespace nocta {

// For example 192 gives "cmdExposure" and 193, which no case has, gives nullptr, so a caller must
// test the result before using it as a string. Two constants with the same value would not compile
// here, as case labels must differ.
const char* commandName(std::uint8_t code) {
    switch (code) {
        case cmd::cmdLaserPulseWidth:
            return "cmdLaserPulseWidth";
        case cmd::cmdLaserDelayCoarse:
            return "cmdLaserDelayCoarse";
        case cmd::cmdLaserDelayMedium:
            return "cmdLaserDelayMedium";
        case cmd::cmdLaserDelayFine:
            return "cmdLaserDelayFine";
        case cmd::cmdRegHighBits:
            return "cmdRegHighBits";
        case cmd::cmdAltF2:
            return "cmdAltF2";
        case cmd::cmdTitlesAuto:
            return "cmdTitlesAuto";
        case cmd::cmdBlcOn:
            return "cmdBlcOn";
        case cmd::cmdBlcOff:
            return "cmdBlcOff";
        // Code 134 also serves the x4 zoom button, yet a byte can have only one name here, so that
        // use shows as cmdVerticalPos too.
        case cmd::cmdVerticalPos:
            return "cmdVerticalPos";
        case cmd::cmdZoom2:
            return "cmdZoom2";
        case cmd::cmdGamma07:
            return "cmdGamma07";
        // Demo mode on shares code 140 and likewise comes out under the gamma name.
        case cmd::cmdGamma045:
            return "cmdGamma045";
        case cmd::cmdGamma1:
            return "cmdGamma1";
        case cmd::cmdDemoOff:
            return "cmdDemoOff";
        case cmd::cmdNightFields:
            return "cmdNightFields";
        case cmd::cmdNightPixels:
            return "cmdNightPixels";
        case cmd::cmdNightLines:
            return "cmdNightLines";
        case cmd::cmdSyncOn:
            return "cmdSyncOn";
        case cmd::cmdHorizontalPos:
            return "cmdHorizontalPos";
        case cmd::cmdSyncOff:
            return "cmdSyncOff";
        case cmd::cmdKeyT:
            return "cmdKeyT";
        case cmd::cmdRegR000:
            return "cmdRegR000";
        case cmd::cmdGain:
            return "cmdGain";
        case cmd::cmdBlackLevel:
            return "cmdBlackLevel";
        case cmd::cmdRegR011:
            return "cmdRegR011";
        case cmd::cmdSampleGain:
            return "cmdSampleGain";
        case cmd::cmdZoom1:
            return "cmdZoom1";
        case cmd::cmdExceedOff:
            return "cmdExceedOff";
        case cmd::cmdExceedOn:
            return "cmdExceedOn";
        case cmd::cmdExposure:
            return "cmdExposure";
        case cmd::cmdSharpness:
            return "cmdSharpness";
        case cmd::cmdContrastOff:
            return "cmdContrastOff";
        case cmd::cmdContrastOn:
            return "cmdContrastOn";
        case cmd::cmdInterlaceOff:
            return "cmdInterlaceOff";
        case cmd::cmdInterlaceOn:
            return "cmdInterlaceOn";
        case cmd::cmdKeyP:
            return "cmdKeyP";
        case cmd::cmdTitlesOff:
            return "cmdTitlesOff";
        case cmd::cmdTitlesOn:
            return "cmdTitlesOn";
        case cmd::cmdAutoInterlaceOn:
            return "cmdAutoInterlaceOn";
        case cmd::cmdAutoInterlaceOff:
            return "cmdAutoInterlaceOff";
        case cmd::cmdAddressModeOn:
            return "cmdAddressModeOn";
        case cmd::cmdSetAddress:
            return "cmdSetAddress";
        case cmd::cmdAddressModeOff:
            return "cmdAddressModeOff";
        case cmd::cmdFreeze:
            return "cmdFreeze";
        case cmd::cmdLive:
            return "cmdLive";
        case cmd::cmdFindAddress:
            return "cmdFindAddress";
        case cmd::cmdVideoTestOn:
            return "cmdVideoTestOn";
        case cmd::cmdVideoTestOff:
            return "cmdVideoTestOff";
        case cmd::cmdAutoStopCount:
            return "cmdAutoStopCount";
        case cmd::cmdAutoStopThreshold:
            return "cmdAutoStopThreshold";
        // 255 is never sent but still has a name, so a non-null result does not mean the byte may
        // go on the line.
        case cmd::cmdIdle:
            return "cmdIdle";
        // The openers of the request-and-reply exchanges land here too: reqReadSettings, 242, has
        // no case.
        default:
            return nullptr;
    }
}

}  // namespace nocta
