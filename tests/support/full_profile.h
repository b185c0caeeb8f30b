#pragma once

// A profile that holds every setting, for the tests of its file and of its commands.
#include "protocol/settings_profile.h"

namespace nocta::test {

inline SettingsProfile fullProfile() {
    SettingsProfile p;
    p.exposure = 5;
    p.gain = 9;
    p.blackLevel = 40;
    p.gamma = Gamma::g07;
    p.sharpness = 3;
    p.videoTest = true;
    p.contrast = false;
    p.blc = true;
    p.interlacing = true;
    p.titles = Titles::Off;
    p.nightFields = NightStage{true, 5};
    p.nightPixels = NightStage{false, 7};
    p.nightLines = NightStage{true, 0};
    return p;
}

}  // namespace nocta::test
