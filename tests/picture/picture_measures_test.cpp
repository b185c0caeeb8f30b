// The figures of a frame on small frames whose figures are known, and the thresholds as
// settings.
#include "picture/picture_measures.h"
#include "capture/frame_image.h"
#include "picture/picture_thresholds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace nocta {
namespace {

// Asks for the level of every pixel, row by row. Levels must lie from 0 to 255: the cast to a byte
// would wrap anything else, turning 256 into 0.
QImage frameOf(int width, int height, const std::function<int(int x, int y)>& level) {
    QImage frame = makeGreyFrame({width, height});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            frame.scanLine(y)[x] = static_cast<uchar>(level(x, y));
        }
    }
    return frame;
}

TEST(PictureMeasures, OfFramesWithKnownFigures) {
    // In the wanted measures, a contrast or focus of -1 means that the figure is not checked in
    // that case; neither can be negative when measured.
    struct Case {
        const char* what;
        QImage frame;
        QRect area;
        PictureMeasures wanted;  // area left null: the frame's
    };
    // Half the pixels are 0 and half 255, so the mean is 127.5, and every pixel lies 127.5 from
    // it, which makes the contrast 127.5 as well.
    const QImage halves = frameOf(64, 32, [](int x, int) { return x < 32 ? 0 : 255; });
    const std::vector<Case> cases{
        {"even grey: no contrast, no edges",
         frameOf(64, 32, [](int, int) { return 100; }),
         {},
         {{}, 100, 0, 0, 0, 0}},
        {"half black, half white", halves, {}, {{}, 127.5, 127.5, 0.5, 0.5, -1}},
        {"the near-black and near-white bands end at 15 and 240",
         frameOf(4, 4,
                 [](int x, int) {
                     // Each level fills one column of four. Only 15 counts as near black and only
                     // 240 as near white, hence a share of 0.25 each; the mean is 510 / 4 = 127.5.
                     return std::vector{15, 16, 239, 240}[x];
                 }),
         {},
         {{}, 127.5, -1, 0.25, 0.25, -1}},
        {"a region of the white half", halves, QRect(40, 0, 8, 8), {{}, 255, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PictureMeasures m = measurePicture(c.frame, c.area);
        // A null region stands for the whole frame, and the report gives the rectangle really
        // measured. The region in the last case begins at column 40, clear of the edge at column
        // 32, so its focus is 0.
        EXPECT_EQ(m.area, c.area.isNull() ? c.frame.rect() : c.area);
        EXPECT_DOUBLE_EQ(m.mean, c.wanted.mean);
        if (c.wanted.contrast >= 0) {
            EXPECT_NEAR(m.contrast, c.wanted.contrast, 1e-9);
        }
        EXPECT_DOUBLE_EQ(m.nearBlack, c.wanted.nearBlack);
        EXPECT_DOUBLE_EQ(m.nearWhite, c.wanted.nearWhite);
        if (c.wanted.focus >= 0) {
            EXPECT_NEAR(m.focus, c.wanted.focus, 1e-6);
        }
    }
}

// Focus follows the edges: hard steps are sharper than the same levels reached by ramps 8
// pixels long, and a frame twice as bright has twice the focus (the ratio the judgement uses
// divides it out).
TEST(PictureMeasures, FocusFollowsTheEdges) {
    const auto hard = frameOf(64, 32, [](int x, int) { return x % 16 < 8 ? 40 : 120; });
    // The distance from the middle of each 16 columns runs from 8 down to 0 and up again, so the
    // level goes from 120 to 40 and back by 10 a pixel, where the hard frame jumps by 80 at once.
    const auto soft = frameOf(64, 32, [](int x, int) { return 40 + 10 * std::abs(x % 16 - 8); });
    const auto brighter = frameOf(64, 32, [](int x, int) { return x % 16 < 8 ? 80 : 240; });
    EXPECT_GT(measurePicture(hard).focus, 2 * measurePicture(soft).focus)
        << measurePicture(soft).focus;
    // The levels 80 and 240 are exactly twice 40 and 120, so every step doubles and the focus must
    // double with it.
    EXPECT_NEAR(measurePicture(brighter).focus, 2 * measurePicture(hard).focus, 1e-3);
}

TEST(PictureMeasures, NothingOfWhatIsNotAGreyFrame) {
    QImage colour(64, 32, QImage::Format_RGB32);
    colour.fill(Qt::white);
    // An empty area is the sign that nothing was measured; callers can tell it from a real black
    // frame, whose mean is 0 too.
    EXPECT_TRUE(measurePicture(colour).area.isEmpty());
    QImage palette = makeGreyFrame({8, 8});
    // One entry that is not grey is enough for refusal, whether or not a pixel uses it: the
    // indexes could no longer be read as levels.
    palette.setColor(3, qRgb(255, 0, 0));  // an indexed image whose entries are not greys
    EXPECT_TRUE(measurePicture(palette).area.isEmpty());
    // The region lies wholly outside the eight by eight frame, so nothing of it is left to
    // measure.
    EXPECT_TRUE(measurePicture(makeGreyFrame({8, 8}), QRect(20, 20, 4, 4)).area.isEmpty());
    // The true greyscale format is accepted beside the indexed one with a grey palette.
    QImage grey(8, 8, QImage::Format_Grayscale8);
    grey.fill(7);
    EXPECT_DOUBLE_EQ(measurePicture(grey).mean, 7);
}

// One row, one column, one pixel: measured without a fault of the image library.
TEST(PictureMeasures, TinyAreas) {
    const QImage frame = frameOf(64, 32, [](int x, int y) { return (x * 7 + y * 3) % 256; });
    for (const QRect area : {QRect(5, 5, 1, 1), QRect(0, 3, 64, 1), QRect(9, 0, 1, 32)}) {
        EXPECT_EQ(measurePicture(frame, area).area, area);
    }
}

TEST(PictureMeasures, SimilarityAndChange) {
    const auto chart = [](int x, int y) { return (x / 8 + y / 8) % 2 == 0 ? 30 : 200; };
    const QImage a = frameOf(64, 32, chart);
    // Taking the level from 230 swaps 30 and 200, which gives the same board with its squares
    // exchanged: the perfect opposite.
    const QImage inverted = frameOf(64, 32, [&](int x, int y) { return 230 - chart(x, y); });
    const QImage dimmer = frameOf(64, 32, [&](int x, int y) { return chart(x, y) / 2; });
    // A shift of 8 pixels is one whole square, so dark falls on light everywhere and the
    // similarity must drop below zero.
    const QImage shifted = frameOf(64, 32, [&](int x, int y) { return chart(x + 8, y); });
    EXPECT_NEAR(*pictureSimilarity(a, a, 32), 1.0, 1e-9);
    EXPECT_NEAR(*pictureSimilarity(a, inverted, 32), -1.0, 1e-9);
    EXPECT_NEAR(*pictureSimilarity(a, dimmer, 32), 1.0, 1e-3) << "brightness is not the view";
    EXPECT_LT(*pictureSimilarity(a, shifted, 32), 0.0);
    EXPECT_EQ(pictureSimilarity(a, a.copy(0, 0, 60, 32), 32), std::nullopt) << "other width";
    EXPECT_EQ(pictureSimilarity(a, a, 3), std::nullopt) << "not one row of blocks";
    EXPECT_EQ(pictureSimilarity(a, a, 33), std::nullopt) << "more rows than the frames hold";
    EXPECT_EQ(pictureSimilarity(a, frameOf(64, 32, [](int, int) { return 9; }), 32), std::nullopt)
        << "nothing to correlate in an even picture";

    EXPECT_EQ(pictureChange(a, a, 32), 0.0);
    EXPECT_DOUBLE_EQ(*pictureChange(a, inverted, 32), 170.0);  // |2 x level - 230| at 30 and 200
    // Rows below the ones compared do not count.
    QImage lower = a.copy();
    // The pixel at the left of row 20 was 30 and becomes 0. Comparing 20 rows covers rows 0 to 19
    // and misses it; 21 rows take it in.
    lower.scanLine(20)[0] = 0;
    EXPECT_EQ(pictureChange(a, lower, 20), 0.0);
    EXPECT_GT(*pictureChange(a, lower, 21), 0.0);
}

TEST(PictureThresholds, KeysAndOptionsComeFromTheTable) {
    for (const ThresholdInfo& info : thresholdTable()) {
        // The address is compared, not the content, so a key or option shared by two thresholds
        // would fail for the one the lookup does not return.
        EXPECT_EQ(findThreshold(thresholdKey(info)), &info);
        EXPECT_EQ(findThreshold(thresholdOption(info)), &info);
        // The default in the table and the one in the struct are written separately; this keeps
        // the two from drifting apart.
        EXPECT_EQ(PictureThresholds{}.*(info.field), info.byDefault);
        EXPECT_GE(info.byDefault, info.low);
        EXPECT_LE(info.byDefault, info.high);
    }
    EXPECT_EQ(thresholdKey(thresholdTable()[0]), "PictureDarkMean");
    EXPECT_EQ(thresholdOption(thresholdTable()[0]), "--dark-mean");
    EXPECT_EQ(findThreshold(u"picturedarkmean"), &thresholdTable()[0]) << "keys in any case";
    EXPECT_EQ(findThreshold(u"Dark-Mean"), nullptr) << "options as written";
}

TEST(PictureThresholds, ReadFromKeysAndValues) {
    using Settings = std::vector<std::pair<QString, QString>>;
    // A case has either the thresholds wanted or the text of the refusal. Without wanted
    // thresholds, reading must fail.
    struct Case {
        const char* what;
        Settings settings;
        std::optional<PictureThresholds> wanted;
        QString problem;  // the refusal's text, when refused
    };
    PictureThresholds darker;
    darker.darkMean = 12.5;
    darker.movedSimilarity = -0.25;
    // The pairs are applied in order, so 30 gives way to 12.5 when the same threshold comes again
    // under another spelling. A refusal repeats the key as it was typed. The last case is refused
    // for the pair: 150 and 180 are each within range, but dark must stay below bright.
    const std::vector<Case> cases{
        {"none: the defaults", {}, PictureThresholds{}, {}},
        {"keys and options",
         {{"PictureDarkMean", "12.5"}, {"moved-similarity", " -0.25 "}},
         darker,
         {}},
        {"the later wins",
         {{"dark-mean", "30"}, {"PICTUREDARKMEAN", "12.5"}, {"--moved-similarity", "-0.25"}},
         darker,
         {}},
        {"unknown key",
         {{"PictureDarkness", "3"}},
         std::nullopt,
         "PictureDarkness: not a picture threshold"},
        {"not a number",
         {{"PictureFlatContrast", "8,5"}},
         std::nullopt,
         "PictureFlatContrast: \"8,5\" is not a number from 0 to 128"},
        {"out of range",
         {{"bright-share", "1.5"}},
         std::nullopt,
         "bright-share: \"1.5\" is not a number from 0 to 1"},
        {"not finite",
         {{"dark-mean", "nan"}},
         std::nullopt,
         "dark-mean: \"nan\" is not a number from 0 to 255"},
        {"dark above bright",
         {{"PictureBrightMean", "150"}, {"PictureDarkMean", "180"}},
         std::nullopt,
         "PictureDarkMean: the bright mean (150) must be above the dark mean (180)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = readThresholds(c.settings);
        if (c.wanted) {
            // The text streamed after the assertion is evaluated only when it fails, so reading
            // the problem out of the variant does no harm when thresholds were returned.
            ASSERT_TRUE(std::holds_alternative<PictureThresholds>(read))
                << std::get<ThresholdProblem>(read).text().toStdString();
            EXPECT_EQ(std::get<PictureThresholds>(read), *c.wanted);
        } else {
            ASSERT_TRUE(std::holds_alternative<ThresholdProblem>(read));
            EXPECT_EQ(std::get<ThresholdProblem>(read).text(), c.problem);
        }
    }
}

}  // namespace
}  // namespace nocta
