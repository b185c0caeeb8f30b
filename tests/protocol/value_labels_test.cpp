/*
 * Fixes the texts shown for slider positions and the byte a night setting is sent as. The label
 * functions take a bare position and need no camera, port or window, so each test is a table of
 * positions and texts.
 */
#include "protocol/value_labels.h"

#include <gtest/gtest.h>

namespace nocta {
namespace {

struct LabelCase {
    int position;
    const char* text;
};

TEST(ValueLabels, Exposure) {
    const LabelCase cases[] = {{0, "Авто"},   {1, "OFF"},     {2, "10 Mc"},
                               {4, "1 Mc"},   {5, "500 Mkc"}, {8, "62 Mkc"},
                               {9, "32 Mkc"}, {14, "1 Mkc"},  {15, "0,5 Mkc"}};
    for (const auto& c : cases) {
        EXPECT_EQ(labels::exposure(c.position), QString::fromUtf8(c.text)) << c.position;
    }
}

TEST(ValueLabels, GainIsCutNotRounded) {
    const LabelCase cases[] = {{9, "Авто"},      {10, "+0,9dB"},  {11, "+1,0dB"},
                               {100, "+9,4dB"},  {106, "+9,9dB"}, {107, "+10,0dB"},
                               {254, "+23,8dB"}, {255, "+23,9dB"}};
    for (const auto& c : cases) {
        EXPECT_EQ(labels::gain(c.position), QString::fromUtf8(c.text)) << c.position;
    }
}

TEST(ValueLabels, Sharpness) {
    // Eighths of 100 with the half dropped: position 1 is 12.5 and reads 12, position 7 is 87.5
    // and reads 87.
    const char* texts[] = {"+0%", "+12%", "+25%", "+37%", "+50%", "+62%", "+75%", "+87%", "+100%"};
    for (int p = 0; p <= 8; ++p) {
        EXPECT_EQ(labels::sharpness(p), QString::fromUtf8(texts[p])) << p;
    }
}

// Fields double at each step, so 8 gives 256 and 12 gives 4096; the other stages count up by one,
// so 7 gives 8. Position 0 is off in both.
TEST(ValueLabels, NightModeMultipliers) {
    EXPECT_EQ(labels::nightFields(0), "OFF");
    EXPECT_EQ(labels::nightFields(1), "x 2");
    EXPECT_EQ(labels::nightFields(8), "x 256");
    EXPECT_EQ(labels::nightFields(12), "x 4096");
    EXPECT_EQ(labels::nightStage(0), "OFF");
    EXPECT_EQ(labels::nightStage(1), "x 2");
    EXPECT_EQ(labels::nightStage(7), "x 8");
}

// The flag adds 128: 8 becomes 136 and 5 becomes 133. Automatic 0 is 128 and so stays distinct
// from manual 0.
TEST(ValueLabels, NightParamCarriesTheAutomaticFlagInBit7) {
    EXPECT_EQ(labels::nightParam(8, true), 136);
    EXPECT_EQ(labels::nightParam(5, true), 133);
    EXPECT_EQ(labels::nightParam(0, true), 128);
    EXPECT_EQ(labels::nightParam(3, false), 3);
}

}  // namespace
}  // namespace nocta
