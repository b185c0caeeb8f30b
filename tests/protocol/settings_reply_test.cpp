/*
 * Pins down how the nine bytes of a settings reply are read and how line speeds map to their
 * codes. The same kind of reply goes through two functions with different strictness:
 * decodeSettingsReply() pulls values into range and refuses only a wrong marker or length, while
 * implausibleSetting() names the first value out of range. The tests pass plain byte vectors, so
 * neither port nor session is involved.
 */
#include "protocol/settings_reply.h"
#include "protocol/speed_codes.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace nocta {
namespace {

// An expected nullopt means the reply must be refused as a whole.
struct ReplyCase {
    const char* name;
    std::vector<std::uint8_t> reply;
    std::optional<CameraSettings> expected;
};

CameraSettings settings(int exposure, Gamma gamma, int sharpness, int gain, bool contrast, bool blc,
                        Titles titles, NightStage fields, NightStage pixels, NightStage lines) {
    // Filled by position, so the parameters must follow the member order of CameraSettings; two
    // ints swapped here would still compile.
    return {exposure, gamma, sharpness, gain, contrast, blc, titles, fields, pixels, lines};
}

TEST(SettingsReply, DecodesEveryField) {
    // After the 0xFF marker come exposure, gamma bits, sharpness, gain, the flags and three night
    // bytes. A gain below 9 reads as 9. In a night byte bit 7 means automatic and the rest is the
    // value, so 0x8A is automatic 10, limited to 8, while a manual 0x0C keeps its 12.
    const ReplyCase cases[] = {
        {"typical reply",
         {0xFF, 5, 0x08, 2, 0, 0x01, 0x8A, 0x83, 0x00},
         settings(5, Gamma::g07, 2, 9, true, false, Titles::Auto, {true, 8}, {true, 3},
                  {false, 0})},
        {"both gamma bits pick 0,7",
         {0xFF, 0, 0x18, 0, 50, 0x02, 0, 0, 0},
         settings(0, Gamma::g07, 0, 50, false, true, Titles::Auto, {}, {}, {})},
        {"gamma bit 4 alone picks 1",
         {0xFF, 0, 0x10, 0, 50, 0, 0, 0, 0},
         settings(0, Gamma::g1, 0, 50, false, false, Titles::Auto, {}, {}, {})},
        {"titles 0x88 is OFF",
         {0xFF, 0, 0, 0, 9, 0x88, 0, 0, 0},
         settings(0, Gamma::g045, 0, 9, false, false, Titles::Off, {}, {}, {})},
        {"titles 0x80 is ON",
         {0xFF, 0, 0, 0, 9, 0x80, 0, 0, 0},
         settings(0, Gamma::g045, 0, 9, false, false, Titles::On, {}, {}, {})},
        {"titles 0x08 is Auto",
         {0xFF, 0, 0, 0, 9, 0x08, 0, 0, 0},
         settings(0, Gamma::g045, 0, 9, false, false, Titles::Auto, {}, {}, {})},
        {"manual fields reach 12",
         {0xFF, 0, 0, 0, 9, 0, 0x0C, 0, 0},
         settings(0, Gamma::g045, 0, 9, false, false, Titles::Auto, {false, 12}, {}, {})},
        {"values beyond the sliders are limited",
         {0xFF, 200, 0, 99, 3, 0, 0xFF, 0xFF, 0xFF},
         settings(15, Gamma::g045, 8, 9, false, false, Titles::Auto, {true, 8}, {true, 7},
                  {true, 3})},
        {"wrong marker", {0xFE, 5, 0x08, 2, 0, 0x01, 0x8A, 0x83, 0x00}, std::nullopt},
        {"short reply", {0xFF, 5, 0x08, 2, 0, 0x01, 0x8A, 0x83}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeSettingsReply(c.reply), c.expected) << c.name;
    }
}

// The panel takes any reply and limits its values; the tool and the bus scan refuse one whose
// values no camera sends.
TEST(SettingsReply, ValuesNoCameraSendsAreNamed) {
    // The second row sits on the upper limits: 0x0C is 12, 0x87 is 7 and 0x83 is 3 once bit 7 is
    // taken off. With nine 0xFF bytes several values are wrong and exposure, the first, is named.
    // Here 12 is the limit for night fields even with the automatic bit: 0x8D is refused for its
    // 13.
    const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
        {{0xFF, 5, 0x08, 2, 0, 0x01, 0x8A, 0x83, 0x00}, ""},
        {{0xFF, 15, 0xFF, 8, 255, 0xFF, 0x0C, 0x87, 0x83}, ""},
        {std::vector<std::uint8_t>(9, 0xFF), "exposure 255 is out of 0..15"},
        {{0xFF, 0, 0, 9, 9, 0, 0, 0, 0}, "sharpness 9 is out of 0..8"},
        {{0xFF, 0, 0, 0, 9, 0, 0x8D, 0, 0}, "night fields 13 is out of 0..12"},
        {{0xFF, 0, 0, 0, 9, 0, 0, 0x88, 0}, "night pixels 8 is out of 0..7"},
        {{0xFF, 0, 0, 0, 9, 0, 0, 0, 0x04}, "night lines 4 is out of 0..3"},
    };
    for (const auto& [reply, why] : cases) {
        EXPECT_EQ(implausibleSetting(reply), QString::fromLatin1(why)) << why;
    }
}

TEST(SpeedCodes, EveryOfferedSpeedHasItsCode) {
    const std::pair<int, int> cases[] = {{9600, 218},   {57600, 142},  {115200, 134},
                                         {230400, 130}, {460800, 128}, {921600, 127}};
    for (const auto& [speed, code] : cases) {
        EXPECT_EQ(speedCode(speed), code) << speed;
    }
    // A speed outside the table gives nothing rather than the nearest code, so callers have to
    // handle the empty result.
    EXPECT_EQ(speedCode(2400), std::nullopt);
}

}  // namespace
}  // namespace nocta
