// The test chart shows the camera's state, and a download shows the chart.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <set>

#include "camsim/test_chart.h"
#include "camsim/virtual_camera.h"
#include "camsim/wire_codes.h"

namespace nocta::camsim {
namespace {

// Checks the simulated camera's picture at two levels. The first tests render a chart straight
// from a CameraState and compare mean grey, bars and title rows between settings. The
// CamsimPicture tests send bytes to a VirtualCamera instead and compare the first block it returns
// with the head of an expected picture, which can match exactly only while no noise is asked for.
// Each of them starts with a new camera, and its commands act in the order sent.
double mean(const Picture& p) {
    return std::accumulate(p.begin(), p.end(), 0.0) / static_cast<double>(p.size());
}

// Rows in which two pictures differ.
std::set<int> rowsDiffering(const Picture& a, const Picture& b) {
    // Pixels lie row by row, so dividing the index by the width gives the row: at 752 pixels a
    // row, index 1504 is row 2. Both pictures must have the same size, since b is indexed up to
    // the size of a.
    std::set<int> rows;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            rows.insert(static_cast<int>(i / kFrameWidth));
        }
    }
    return rows;
}

struct BrighterCase {
    const char* name;
    std::function<void(CameraState&)> darker;
    std::function<void(CameraState&)> brighter;
};

class Brightness : public ::testing::TestWithParam<BrighterCase> {};

TEST_P(Brightness, FollowsTheSettings) {
    CameraState dark;
    CameraState bright;
    GetParam().darker(dark);
    GetParam().brighter(bright);
    EXPECT_LT(mean(renderChart(dark)) + 5.0, mean(renderChart(bright)));
}

// Each case changes two default states, the darker one first. Gain 0 must come out brighter than
// gain 10 because 0 selects automatic gain, so brightness does not simply rise with the number.
INSTANTIATE_TEST_SUITE_P(
    Camsim, Brightness,
    ::testing::Values(BrighterCase{"Exposure", [](CameraState& s) { s.exposure = 0; },
                                   [](CameraState& s) { s.exposure = 15; }},
                      BrighterCase{"ManualGain", [](CameraState& s) { s.gain = 10; },
                                   [](CameraState& s) { s.gain = 255; }},
                      BrighterCase{"AutoGainAboveLowest", [](CameraState& s) { s.gain = 10; },
                                   [](CameraState& s) { s.gain = 0; }},
                      BrighterCase{"NightFields", [](CameraState& s) { s.nightFields = 0x80; },
                                   [](CameraState& s) { s.nightFields = 0x81; }},
                      BrighterCase{"NightPixelsAndLines", [](CameraState&) {},
                                   [](CameraState& s) {
                                       s.nightPixels = 0x02;
                                       s.nightLines = 0x01;
                                   }}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(CamsimChart, VideoTestShowsEightGreyBars) {
    CameraState s;
    s.videoTest = true;
    s.exposure = 3;
    const Picture p = renderChart(s);
    std::set<int> levels;
    for (int x = 0; x < kFrameWidth; ++x) {
        // The top row supplies the levels and each lower row must repeat it, so the bars run the
        // full height.
        levels.insert(p[static_cast<std::size_t>(x)]);
        for (int y = 1; y < kFrameHeight; ++y) {
            ASSERT_EQ(p[static_cast<std::size_t>(y * kFrameWidth + x)],
                      p[static_cast<std::size_t>(x)]);
        }
    }
    EXPECT_EQ(levels.size(), 8u);
    EXPECT_EQ(*levels.begin(), 0);
    EXPECT_EQ(*levels.rbegin(), 255);
}

TEST(CamsimChart, TitlesDrawALineOfText) {
    CameraState s;
    const Picture plain = renderChart(s);
    s.titles = Titles::on;
    const Picture titled = renderChart(s);
    const auto rows = rowsDiffering(plain, titled);
    ASSERT_FALSE(rows.empty());
    // The set is ordered, so its first entry is the topmost changed row; the text must stay within
    // the bottom 32 rows.
    EXPECT_GE(*rows.begin(), kFrameHeight - 32);
    s.address = 7;  // the line names the address
    EXPECT_FALSE(rowsDiffering(titled, renderChart(s)).empty());
    s.titles = Titles::off;
    // The address is still 7 here, so equality with the first picture also shows that it appears
    // nowhere but in the title line.
    EXPECT_EQ(renderChart(s), plain);
}

// Drives a camera through its byte interface and downloads block 1.
class CamsimPicture : public ::testing::Test {
protected:
    void command(std::uint8_t code, std::uint8_t param) {
        // The third byte is the sum of the other two, cut to eight bits: 0xE6 and 0x01 give 0xE7,
        // and a sum of 0x100 would be sent as 0x00.
        const std::uint8_t bytes[] = {code, param, static_cast<std::uint8_t>(code + param)};
        camera.receive(bytes, Clock::now(), false);
    }
    // Requests block 1, skips the one byte ahead of the pixels and copies kBlockPixels of them
    // before the output is consumed. The stop then ends the download, so the next call's request
    // begins a new one.
    std::vector<std::uint8_t> firstBlock() {
        const std::uint8_t request[] = {0xE6, 0x01, 0xE7};
        camera.receive(request, Clock::now(), false);
        const auto out = camera.pendingOutput();
        std::vector<std::uint8_t> block(out.begin() + 1, out.begin() + 1 + kBlockPixels);
        camera.consumeOutput(out.size(), Clock::now());
        const std::uint8_t stop[] = {blkStop};
        camera.receive(stop, Clock::now(), false);
        return block;
    }
    static std::vector<std::uint8_t> head(const Picture& p) {
        return {p.begin(), p.begin() + kBlockPixels};
    }
    VirtualCamera camera;
};

TEST_F(CamsimPicture, FreezeHoldsThePicture) {
    const Picture before = camera.currentPicture();
    command(cmdFreeze, 1);
    command(cmdExposure, 15);
    EXPECT_EQ(firstBlock(), head(before));
    command(cmdLive, 1);
    EXPECT_NE(firstBlock(), head(before));
    // The exposure sent during the freeze was kept out of the picture but not lost: the live
    // picture matches the state that holds it.
    EXPECT_EQ(firstBlock(), head(renderChart(camera.state())));
}

// The chart is kept between downloads: a setting changed after one download shows in the next.
TEST_F(CamsimPicture, EachDownloadShowsTheSettingsOfItsMoment) {
    const auto dark = firstBlock();
    command(cmdExposure, 15);
    const auto bright = firstBlock();
    EXPECT_NE(bright, dark);
    EXPECT_EQ(bright, head(renderChart(camera.state())));
    command(cmdExposure, 0);
    EXPECT_EQ(firstBlock(), dark);
}

// Sensor noise: new in each download, as strong as asked at automatic
// gain and stronger with more night fields; the frozen fault repeats one download, noise and all.
TEST_F(CamsimPicture, NoiseIsNewInEachDownload) {
    // Estimates the noise from two blocks of one scene, whose own grey cancels out in the
    // difference. At noise 4 the difference has a variance of 16 + 16 = 32; halved and rooted,
    // that is 4 again. Pixels near 0 or 255 are left out because clipping would shrink the
    // difference.
    const auto spread = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        double squares = 0;
        int n = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] > 20 && a[i] < 235 && b[i] > 20 && b[i] < 235) {  // far from clipping
                squares += (a[i] - b[i]) * (a[i] - b[i]);
                ++n;
            }
        }
        return std::sqrt(squares / n / 2);  // of one frame's noise: a difference holds two
    };
    FaultPlan plan;
    plan.noise = 4;
    camera.setFaults(plan);
    const auto a = firstBlock();
    const auto b = firstBlock();
    EXPECT_NEAR(spread(a, b), 4.0, 0.4);
    command(cmdNightFields, 2);  // four fields summed: twice the noise
    command(cmdExposure, 0);
    EXPECT_NEAR(spread(firstBlock(), firstBlock()), 8.0, 0.8);

    plan.picture = PictureFault::frozen;
    camera.setFaults(plan);
    const auto frozen = firstBlock();
    EXPECT_EQ(firstBlock(), frozen);
    plan.picture = PictureFault::none;
    camera.setFaults(plan);
    EXPECT_NE(firstBlock(), frozen);
}

TEST_F(CamsimPicture, FindMarksTheNextDownloadOnly) {
    command(cmdFindAddress, 1);
    const auto marked = firstBlock();
    EXPECT_TRUE(std::all_of(marked.begin(), marked.begin() + kFrameWidth,
                            [](std::uint8_t g) { return g == 255; }));
    EXPECT_EQ(firstBlock(), head(camera.currentPicture()));
}

}  // namespace
}  // namespace nocta::camsim
