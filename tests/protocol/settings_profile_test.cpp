// A profile's settings as commands on the line, and the settings a readback shows otherwise.
#include "protocol/settings_profile.h"
#include "protocol/command_codes.h"
#include "support/full_profile.h"

#include <gtest/gtest.h>

namespace nocta {
namespace {

using test::fullProfile;

TEST(SettingsProfile, CommandsAreThoseTheControlsPend) {
    using namespace cmd;
    // The order counts as well, since whole vectors are compared. In the night commands bit 7 is
    // the automatic flag: 0x85 is automatic 5, 0x80 automatic 0, and 7 is manual.
    const std::vector<PendingWrite> expected{
        {cmdExposure, 5},
        {cmdGain, 0},  // automatic gain
        {cmdBlackLevel, 40},
        {cmdGamma07, 1},
        {cmdSharpness, 3},
        {cmdVideoTestOn, std::nullopt},  // code only: the slot's parameter goes with it
        {cmdContrastOff, std::nullopt},
        {cmdBlcOn, 1},
        {cmdInterlaceOn, std::nullopt},
        {cmdTitlesOff, std::nullopt},
        {cmdNightFields, 0x85},
        {cmdNightPixels, 7},
        {cmdNightLines, 0x80},
    };
    EXPECT_EQ(profileCommands(fullProfile()), expected);

    // A setting left unset in the profile gives no command at all, so a partial profile touches
    // only what it names.
    SettingsProfile some;
    some.gain = 120;
    EXPECT_EQ(profileCommands(some), (std::vector<PendingWrite>{{cmdGain, 120}}));
}

TEST(SettingsProfile, DifferencesNameEachReportedSettingThatDiffers) {
    const SettingsProfile wanted = fullProfile();
    CameraSettings found;
    found.exposure = 5;
    // A gain of 9 in a readback is the automatic position, so it matches the profile's "auto" and
    // is no difference.
    found.gain = 9;
    found.gamma = Gamma::g07;
    found.sharpness = 3;
    found.contrast = false;
    found.blc = true;
    found.titles = Titles::Off;
    found.fields = {true, 5};
    found.pixels = {false, 7};
    found.lines = {true, 0};
    EXPECT_TRUE(readbackDifferences(wanted, found).empty())
        << "black level, video test and interlacing cannot differ in a readback";

    found.gain = 30;
    // Only the flag changes here and the value stays 5; the setting must still be reported.
    found.fields = {false, 5};
    // Both sides are JSON text, which is why "auto" keeps its quotes while 30 has none.
    EXPECT_EQ(
        readbackDifferences(wanted, found),
        (std::vector<SettingDifference>{
            {"gain", "\"auto\"", "30"},
            {"nightFields", R"({"value": 5, "auto": true})", R"({"value": 5, "auto": false})"},
        }));
}

}  // namespace
}  // namespace nocta
