/*
 * Reads the camera's settings reply in two ways. One decodes it into settings, cutting an
 * out-of-range number to the end of its control's range; the other looks at the raw bytes and
 * names the first number beyond its range. Decoding hides such values, so the second check has to
 * be given the bytes and not the decoded settings.
 */
#include "protocol/settings_reply.h"

#include "protocol/command_codes.h"

#include <algorithm>

namespace nocta {

namespace {

constexpr std::uint8_t kAutoBit = 0x80;

// With a limit of 7, 0x85 gives position 5 with automatic, and 0x0F gives position 7 without it.
NightStage nightStage(std::uint8_t b, int maxPosition) {
    return {(b & kAutoBit) != 0, std::min<int>(b & 0x7F, maxPosition)};
}

}  // namespace

std::optional<CameraSettings> decodeSettingsReply(std::span<const std::uint8_t> reply) {
    if (reply.size() < static_cast<std::size_t>(cmd::settingsReplySize) ||
        reply[0] != cmd::settingsMarker) {
        return std::nullopt;
    }
    CameraSettings s;
    s.exposure = std::min<int>(reply[1], cmd::exposureRange.high);
    const std::uint8_t gammaBits = reply[2];
    // Bit 3 is tested first and wins when both gamma bits are set; with neither, gamma is 0,45.
    s.gamma = (gammaBits & 0x08) ? Gamma::g07 : (gammaBits & 0x10) ? Gamma::g1 : Gamma::g045;
    s.sharpness = std::min<int>(reply[3], cmd::sharpnessRange.high);
    s.gain = std::max<int>(reply[4], cmd::gainRange.low);  // 0..9 all mean automatic gain
    const std::uint8_t switches = reply[5];
    s.contrast = (switches & 0x01) != 0;
    s.blc = (switches & 0x02) != 0;
    // Bit 3 counts only while bit 7 is set: 0x08 means automatic titles, 0x80 on and 0x88 off.
    if ((switches & 0x80) == 0) {
        s.titles = Titles::Auto;
    } else {
        s.titles = (switches & 0x08) ? Titles::Off : Titles::On;
    }
    // The fields slider reaches only 8 while its automatic box is ticked.
    const bool fieldsAuto = (reply[6] & kAutoBit) != 0;
    s.fields =
        nightStage(reply[6], (fieldsAuto ? cmd::nightFieldsAutoRange : cmd::nightFieldsRange).high);
    s.pixels = nightStage(reply[7], cmd::nightPixelsRange.high);
    s.lines = nightStage(reply[8], cmd::nightLinesRange.high);
    return s;
}

QString implausibleSetting(std::span<const std::uint8_t> reply) {
    // The array below reads up to index 8, so the size has to be checked first. The marker byte is
    // not looked at here.
    if (reply.size() < static_cast<std::size_t>(cmd::settingsReplySize)) {
        return QStringLiteral("a reply of %1 bytes").arg(reply.size());
    }
    const struct {
        const char* name;
        int value;
        int high;
    } values[] = {
        {"exposure", reply[1], cmd::exposureRange.high},
        {"sharpness", reply[3], cmd::sharpnessRange.high},
        // Automatic fields may stand above the 8 that the slider then allows (0x8A is a reply).
        {"night fields", reply[6] & 0x7F, cmd::nightFieldsRange.high},
        {"night pixels", reply[7] & 0x7F, cmd::nightPixelsRange.high},
        {"night lines", reply[8] & 0x7F, cmd::nightLinesRange.high},
    };
    for (const auto& v : values) {
        if (v.value > v.high) {
            return QStringLiteral("%1 %2 is out of 0..%3")
                .arg(QLatin1String(v.name))
                .arg(v.value)
                .arg(v.high);
        }
    }
    return {};
}

}  // namespace nocta
