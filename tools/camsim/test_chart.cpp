/*
 * Draws the simulated camera's picture from its settings. renderChart fills the frame with the
 * video test's bars or with chartLevel scaled by brightness, then lays the title text on top.
 * ChartCache keeps the last result beside the state it was drawn for. drawFindMark overwrites the
 * border of a finished picture, so it needs a copy wherever the cached chart must stay unmarked.
 */
#include "camsim/test_chart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "camsim/wire_codes.h"

namespace nocta::camsim {

namespace {

constexpr int kW = kFrameWidth;
constexpr int kH = kFrameHeight;

// Row-major index with no bounds check, so callers keep x below kW and y below kH: (3, 2) is byte
// 2 * 752 + 3 = 1507.
std::uint8_t& at(Picture& p, int x, int y) {
    return p[static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)];
}

// The chart before brightness: grey steps on top, a ramp at the bottom, rings and a cross between.
int chartLevel(int x, int y) {
    if (y < 32) {
        // The integer division makes sixteen steps of 47 pixels: x = 100 gives step 2 and level
        // 34, and the last step gives 15 * 17 = 255.
        return (x * 16 / kW) * 17;
    }
    if (y >= kH - 32) {
        return x * 255 / (kW - 1);
    }
    const int dx = x - kW / 2;
    const int dy = y - kH / 2;
    if (std::abs(dx) < 2 || std::abs(dy) < 2) {
        return 255;
    }
    const int ring = static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy))) / 16;
    return ring % 2 == 0 ? 200 : 60;
}

// Brightness as a fraction num/den: longer exposure and more gain give a brighter picture.
// Automatic gain sits in the middle of the manual range.
struct Brightness {
    int num;
    int den;
};

// Exposure 15 with gain 0 gives 23 * 128 over 23 * 128, which leaves the chart unchanged; exposure
// 7 with gain 0 gives 15/23 and turns level 200 into 130. At exposure 15 a gain of 130 or more
// takes the fraction above 1, so the caller has to clamp the product.
Brightness brightness(const CameraState& s) {
    const int exposure = std::min<int>(s.exposure, 15);
    const int gain = s.gain == 0 ? 128 : std::max<int>(s.gain, 10);
    return {(8 + exposure) * (64 + gain / 2), 23 * 128};
}

// 5 x 7 glyphs for the title line; '#' is lit.
struct Glyph {
    char c;
    std::array<std::string_view, 7> rows;
};

constexpr std::array<Glyph, 17> kFont{{
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
}};

const Glyph* glyph(char c) {
    for (const auto& g : kFont) {
        if (g.c == c) {
            return &g;
        }
    }
    return nullptr;  // a blank
}

// White text, twice the glyph size, on a black band.
void drawText(Picture& p, int x0, int y0, std::string_view text) {
    constexpr int kScale = 2;
    constexpr int kAdvance = 6 * kScale;
    // The band starts 2 pixels above and to the left of the text, so x0 and y0 must be at least 2.
    // Clipping is done at the right edge alone; the caller leaves room below.
    const int right = std::min<int>(kW, x0 + static_cast<int>(text.size()) * kAdvance + kScale);
    for (int y = y0 - 2; y < y0 + 7 * kScale + 2; ++y) {
        for (int x = x0 - 2; x < right; ++x) {
            at(p, x, y) = 0;
        }
    }
    int x = x0;
    for (const char c : text) {
        if (const Glyph* g = glyph(c)) {
            for (int row = 0; row < 7; ++row) {
                for (int col = 0; col < 5; ++col) {
                    if (g->rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] !=
                        '#') {
                        continue;
                    }
                    for (int d = 0; d < kScale * kScale; ++d) {
                        const int px = x + col * kScale + d % kScale;
                        if (px < kW) {
                            at(p, px, y0 + row * kScale + d / kScale) = 255;
                        }
                    }
                }
            }
        }
        x += kAdvance;
    }
}

}  // namespace

Picture renderChart(const CameraState& state) {
    Picture p(static_cast<std::size_t>(kW) * kH);
    if (state.videoTest) {
        // The generator's grey bars bypass exposure and gain.
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                // Eight bars of 94 pixels, with levels 0, 36, 72, 109, 145, 182, 218 and 255.
                at(p, x, y) = static_cast<std::uint8_t>((x * 8 / kW) * 255 / 7);
            }
        }
    } else {
        const auto [num, den] = brightness(state);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                at(p, x, y) =
                    static_cast<std::uint8_t>(std::min(255, chartLevel(x, y) * num / den));
            }
        }
    }
    if (state.titles == Titles::on) {
        char text[48];
        std::snprintf(text, sizeof text, "NOCTA A%d E%d G%d", state.address, state.exposure,
                      state.gain);
        // Drawn last, so the text stays full white whatever the exposure. The band covers rows 262
        // to 279, inside the ramp.
        drawText(p, 16, kH - 24, text);
    }
    return p;
}

const Picture& ChartCache::chart(const CameraState& state) {
    // The returned reference is to the cache's own picture, so a later call with a different state
    // changes what it shows.
    if (!state_ || !(*state_ == state)) {
        picture_ = renderChart(state);
        state_ = state;
    }
    return picture_;
}

void drawFindMark(Picture& p) {
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            // Distance to the nearest edge, 0 on the outermost pixel: 0 to 3 turn white, 4 and 5
            // black, and the rest of the picture is left alone.
            const int edge = std::min({x, y, kW - 1 - x, kH - 1 - y});
            if (edge < 4) {
                at(p, x, y) = 255;
            } else if (edge < 6) {
                at(p, x, y) = 0;
            }
        }
    }
}

}  // namespace nocta::camsim
