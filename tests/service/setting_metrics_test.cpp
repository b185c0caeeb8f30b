// The settings' metric families come from the settings table: one a setting the reply carries,
// its unit in its name where it has one, an _auto family beside where the camera may choose.
#include "service/setting_metrics.h"
#include "protocol/settings_table.h"

#include <gtest/gtest.h>

#include <set>

namespace nocta {
namespace {

TEST(SettingMetrics, OneFamilyASettingNamedFromTheTable) {
    std::set<std::string> names;
    for (const SettingFamily& f : settingFamilies()) {
        EXPECT_TRUE(names.insert(f.name).second) << f.name << " twice";
        EXPECT_FALSE(f.help.empty()) << f.name;
    }
    EXPECT_EQ(names,
              (std::set<std::string>{"nocta_camera_exposure_seconds", "nocta_camera_exposure_auto",
                                     "nocta_camera_gain_decibels", "nocta_camera_gain_auto",
                                     "nocta_camera_gamma", "nocta_camera_sharpness_ratio",
                                     "nocta_camera_contrast_enabled", "nocta_camera_blc_enabled",
                                     "nocta_camera_titles", "nocta_camera_night_fields",
                                     "nocta_camera_night_fields_auto", "nocta_camera_night_pixels",
                                     "nocta_camera_night_pixels_auto", "nocta_camera_night_lines",
                                     "nocta_camera_night_lines_auto"}));
    // Every setting the reply carries has its family, one a new setting gets by itself.
    for (const SettingInfo& info : settingTable()) {
        if (!reported(info)) {
            continue;
        }
        std::string snake = "nocta_camera_";
        for (const char c : std::string(info.name.data(), info.name.size())) {
            snake += (c >= 'A' && c <= 'Z') ? std::string{'_', static_cast<char>(c - 'A' + 'a')}
                                            : std::string{c};
        }
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return n.rfind(snake, 0) == 0;
        })) << snake;
    }
}

TEST(SettingMetrics, EachSeriesBelongsToAFamily) {
    std::set<std::string> names;
    for (const SettingFamily& f : settingFamilies()) {
        names.insert(f.name);
    }
    for (const SettingSeries& s : settingSeries(CameraSettings{})) {
        EXPECT_TRUE(names.contains(s.family)) << s.family;
    }
}

}  // namespace
}  // namespace nocta
