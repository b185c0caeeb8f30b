// Figures of a frame and of regions of it, percentiles, the contrast stretch's shades, line
// profiles and the difference of two frames, against a small frame of known pixels.
#include "capture/frame_stats.h"
#include "capture/frame_analysis.h"
#include "capture/frame_image.h"

#include <gtest/gtest.h>

#include <vector>

namespace nocta {
namespace {

// 8 x 4 pixels, clipped at both ends in places.
QImage knownFrame() {
    // The three 0s and three 255s lie in rows 0 and 1. Row 2 is half 100 and half 200, so its mean
    // is 150 and its spread 50. Row 3 is x + 1, which makes a region read from the wrong column
    // show up.
    const int rows[4][8] = {
        {0, 0, 10, 20, 30, 40, 255, 255},
        {0, 50, 50, 50, 50, 50, 50, 255},
        {100, 100, 100, 100, 200, 200, 200, 200},
        {1, 2, 3, 4, 5, 6, 7, 8},
    };
    QImage frame = makeGreyFrame(QSize(8, 4));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            // On an indexed image setPixel stores the number as the pixel's index, which here is
            // the grey level itself.
            frame.setPixel(x, y, static_cast<uint>(rows[y][x]));
        }
    }
    return frame;
}

TEST(FrameStats, OfTheWholeFrameOrARegion) {
    struct Case {
        const char* name;
        QRect region;
        // The part of `region` inside the frame: (6, 3) with 5 x 5 pixels is cut to 2 x 1. A null
        // region stands for the whole frame, a region wholly outside gives a null area.
        QRect area;
        int count, min, max;
        // The spread divides by the count, not by one less: the black corner 0, 0, 0, 50 has mean
        // 12.5 and variance 1875 / 4 = 468.75, so 21.650635.
        double mean, stdDev;
        int atBlack, atWhite;
    };
    const Case cases[] = {
        {"whole frame", QRect(), QRect(0, 0, 8, 4), 32, 0, 255, 75.03125, 85.353853, 3, 3},
        {"region over the frame", QRect(0, 0, 8, 4), QRect(0, 0, 8, 4), 32, 0, 255, 75.03125,
         85.353853, 3, 3},
        {"black corner", QRect(0, 0, 2, 2), QRect(0, 0, 2, 2), 4, 0, 50, 12.5, 21.650635, 3, 0},
        {"white corner", QRect(6, 0, 2, 2), QRect(6, 0, 2, 2), 4, 50, 255, 203.75, 88.767604, 0, 3},
        {"one row", QRect(0, 2, 8, 1), QRect(0, 2, 8, 1), 8, 100, 200, 150, 50, 0, 0},
        {"one pixel", QRect(3, 3, 1, 1), QRect(3, 3, 1, 1), 1, 4, 4, 4, 0, 0, 0},
        {"partly off the frame", QRect(6, 3, 5, 5), QRect(6, 3, 2, 1), 2, 7, 8, 7.5, 0.5, 0, 0},
        {"off the frame", QRect(20, 20, 3, 3), QRect(), 0, 0, 0, 0, 0, 0, 0},
    };
    const QImage frame = knownFrame();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameStats s = frameStats(frame, c.region);
        EXPECT_EQ(s.area, c.area);
        EXPECT_EQ(s.count, c.count);
        EXPECT_EQ(s.min, c.min);
        EXPECT_EQ(s.max, c.max);
        EXPECT_NEAR(s.mean, c.mean, 1e-6);
        EXPECT_NEAR(s.stdDev, c.stdDev, 1e-6);
        EXPECT_EQ(s.atBlack(), c.atBlack);
        EXPECT_EQ(s.atWhite(), c.atWhite);
        // With no pixel counted the share must be 0; 0.0 / 0 would be NaN, which compares equal to
        // nothing.
        EXPECT_DOUBLE_EQ(s.shareAtBlack(), c.count ? double(c.atBlack) / c.count : 0.0);
        EXPECT_DOUBLE_EQ(s.shareAtWhite(), c.count ? double(c.atWhite) / c.count : 0.0);
    }
}

// The squares of 216576 pixels at 255 add up to about 1.4e10, more than 32 bits hold. The spread
// is compared with exactly 0, so a rounding rest under the square root would fail here too.
TEST(FrameStats, AFlatFullFrameHasNoSpreadAndCountsEveryPixel) {
    QImage frame = makeGreyFrame();
    frame.fill(255);
    const FrameStats s = frameStats(frame);
    EXPECT_EQ(s.count, kFrameWidth * kFrameHeight);
    EXPECT_EQ(s.stdDev, 0.0);
    EXPECT_EQ(s.shareAtWhite(), 1.0);
}

TEST(Percentiles, LevelsBelowWhichAShareOfThePixelsLie) {
    QImage ramp = makeGreyFrame(QSize(10, 10));  // one pixel of each level 0 to 99
    for (int i = 0; i < 100; ++i) {
        ramp.setPixel(i % 10, i / 10, static_cast<uint>(i));
    }
    QImage twoLevels = makeGreyFrame(QSize(10, 10));  // half at 10, half at 200
    for (int i = 0; i < 100; ++i) {
        twoLevels.setPixel(i % 10, i / 10, i < 50 ? 10u : 200u);
    }
    struct Case {
        const QImage* frame;
        double fraction;
        int level;
    };
    // The answer is the lowest level at which the pixels counted so far reach the share. On the
    // ramp 0.055 asks for 5.5 pixels: levels 0 to 4 give 5, level 5 gives the sixth. On two levels
    // 0.5 is met by the 50 pixels at 10, while 0.51 needs the next level, 200. Shares below 0 or
    // above 1 act as 0 and 1.
    const Case cases[] = {
        {&ramp, 0.0, 0},       {&ramp, 0.01, 0},        {&ramp, 0.055, 5},
        {&ramp, 0.5, 49},      {&ramp, 0.99, 98},       {&ramp, 1.0, 99},
        {&ramp, -1.0, 0},      {&ramp, 2.0, 99},        {&twoLevels, 0.0, 10},
        {&twoLevels, 0.5, 10}, {&twoLevels, 0.51, 200}, {&twoLevels, 1.0, 200},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(percentileLevel(frameStats(*c.frame), c.fraction), c.level) << c.fraction;
    }
    EXPECT_EQ(percentileLevel(FrameStats{}, 0.5), 0) << "nothing counted";

    // With nothing clipped the range runs from the darkest level present to the brightest.
    const StretchRange all = stretchRange(frameStats(ramp), 0.0);
    EXPECT_EQ(all.low, 0);
    EXPECT_EQ(all.high, 99);
    // The share is cut at each end: 2 of 100 pixels are reached at level 1, and 98 of 100 at level
    // 97.
    const StretchRange clipped = stretchRange(frameStats(ramp), 0.02);
    EXPECT_EQ(clipped.low, 1);
    EXPECT_EQ(clipped.high, 97);
}

TEST(StretchLevels, SpreadTheRangeFromBlackToWhite) {
    struct Case {
        StretchRange range;
        int grey, shown;
    };
    // Grey 100 in 50..150 is 50 * 255 / 100 = 127.5, rounded to 128. A range of one level has no
    // width to divide by: below it is black, above it white, the level itself 128. Limits outside
    // 0..255 are pulled in first; otherwise grey 0 in -20..300 would show as 16, not 0.
    const Case cases[] = {
        {{50, 150}, 0, 0},     {{50, 150}, 50, 0},     {{50, 150}, 100, 128},
        {{50, 150}, 149, 252}, {{50, 150}, 150, 255},  {{50, 150}, 255, 255},
        {{0, 255}, 0, 0},      {{0, 255}, 77, 77},     {{0, 255}, 255, 255},
        {{100, 100}, 99, 0},   {{100, 100}, 100, 128}, {{100, 100}, 101, 255},
        {{-20, 300}, 0, 0},    {{-20, 300}, 255, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stretchLevels(c.range)[static_cast<std::size_t>(c.grey)], c.shown)
            << c.range.low << ".." << c.range.high << " grey " << c.grey;
    }
}

TEST(LineProfile, GreyLevelsAlongARowOrAColumn) {
    const QImage frame = knownFrame();
    EXPECT_EQ(lineProfile(frame, ProfileAxis::Row, 2),
              (std::vector<int>{100, 100, 100, 100, 200, 200, 200, 200}));
    EXPECT_EQ(lineProfile(frame, ProfileAxis::Row, 0),
              (std::vector<int>{0, 0, 10, 20, 30, 40, 255, 255}));
    EXPECT_EQ(lineProfile(frame, ProfileAxis::Column, 7), (std::vector<int>{255, 255, 200, 8}));
    EXPECT_EQ(lineProfile(frame, ProfileAxis::Column, 0), (std::vector<int>{0, 0, 100, 1}));
    // Row 4 and column 8 are one past the end. Row 4 would be a valid column, so a check against
    // the wrong side of the frame fails here.
    for (const auto& [axis, index] : {std::pair{ProfileAxis::Row, 4},
                                      {ProfileAxis::Row, -1},
                                      {ProfileAxis::Column, 8},
                                      {ProfileAxis::Column, -1}}) {
        EXPECT_TRUE(lineProfile(frame, axis, index).empty()) << index;
    }
}

TEST(FrameDifference, SignedFiguresAndAnImageOfTheAbsoluteDifference) {
    const QImage a = knownFrame();
    // The two images share their pixels until the first setPixel, which gives b its own copy and
    // leaves a as it was.
    QImage b = a;
    b.setPixel(1, 1, 60);  // 50 - 60 = -10
    b.setPixel(2, 0, 0);   // 10 - 0 = 10
    b.setPixel(7, 3, 0);   // 8 - 0 = 8
    const std::optional<FrameDifference> d = frameDifference(a, b);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->count, 32);
    EXPECT_EQ(d->differing, 3);
    EXPECT_EQ(d->min, -10);
    EXPECT_EQ(d->max, 10);
    // (-10 + 10 + 8) / 32 = 0.25. The squares add up to 264, so the variance is 264 / 32 - 0.0625
    // = 8.1875.
    EXPECT_DOUBLE_EQ(d->mean, 0.25);
    EXPECT_NEAR(d->stdDev, 2.861381, 1e-6);
    ASSERT_EQ(d->image.size(), a.size());
    ASSERT_EQ(d->image.format(), QImage::Format_Indexed8);
    EXPECT_EQ(d->image.color(200), qRgb(200, 200, 200));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The image drops the sign: -10 and 10 both show as 10.
            const int want = QPoint(x, y) == QPoint(1, 1) || QPoint(x, y) == QPoint(2, 0) ? 10
                             : QPoint(x, y) == QPoint(7, 3)                               ? 8
                                                                                          : 0;
            EXPECT_EQ(d->image.pixelIndex(x, y), want) << x << "," << y;
        }
    }

    QImage black = makeGreyFrame(QSize(8, 4));
    black.fill(0);
    QImage white = black;
    white.fill(255);
    // Black minus white is -255, which a signed byte cannot hold, while its absolute value still
    // fits a pixel.
    const std::optional<FrameDifference> extreme = frameDifference(black, white);
    ASSERT_TRUE(extreme);
    EXPECT_EQ(extreme->min, -255);
    EXPECT_EQ(extreme->max, -255);
    EXPECT_EQ(extreme->image.pixelIndex(3, 3), 255);

    // Frames of unequal size give no result, even when just one row is extra.
    EXPECT_FALSE(frameDifference(a, makeGreyFrame(QSize(8, 5))));
    EXPECT_FALSE(frameDifference(a, makeGreyFrame()));
}

}  // namespace
}  // namespace nocta
