#include "camsim/test_chart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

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
    std::int64_t num;
    std::int64_t den;
};

int effectiveGain(const CameraState& s) {
    return s.gain == 0 ? 128 : std::max<int>(s.gain, 10);
}

// How many fields, pixels and lines the night mode sums into one pixel (the value beside the
// automatic bit: an automatic stage sums up to it).
std::int64_t nightSum(const CameraState& s) {
    const int fields = std::min(s.nightFields & 0x7F, 12);
    const int pixels = std::min(s.nightPixels & 0x7F, 7);
    const int lines = std::min(s.nightLines & 0x7F, 3);
    return (std::int64_t{1} << fields) * (1 + pixels) * (1 + lines);
}

Brightness brightness(const CameraState& s) {
    const int exposure = std::min<int>(s.exposure, 15);
    return {(8 + exposure) * (64 + effectiveGain(s) / 2) * nightSum(s), 23 * 128};
}

// The scene a picture fault makes of the chart, before the light and the sensor.
constexpr int kCoveredLevel = 128;  // about the chart's mean: a cover lets diffuse light through
constexpr int kMovedRight = 40;
constexpr int kMovedDown = 16;
constexpr double kBlurSigma = 3.0;
// The light a dark scene keeps: an illuminator that failed.
constexpr int kDarkLightPercent = 8;

// The chart through a lens out of focus: a Gaussian blur, once for the whole run (it depends on
// nothing but the chart), so that a download under the fault starts as soon as a healthy one.
const std::vector<int>& blurredChart() {
    static const std::vector<int> blurred = [] {
        const int radius = static_cast<int>(std::ceil(3 * kBlurSigma));
        std::vector<double> taps(static_cast<std::size_t>(2 * radius + 1));
        double total = 0;
        for (int i = -radius; i <= radius; ++i) {
            const double t = std::exp(-i * i / (2 * kBlurSigma * kBlurSigma));
            taps[static_cast<std::size_t>(i + radius)] = t;
            total += t;
        }
        for (double& t : taps) {
            t /= total;
        }
        const auto index = [](int x, int y) {
            return static_cast<std::size_t>(std::clamp(y, 0, kH - 1)) * kW +
                   static_cast<std::size_t>(std::clamp(x, 0, kW - 1));
        };
        std::vector<double> sharp(static_cast<std::size_t>(kW) * kH);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                sharp[index(x, y)] = chartLevel(x, y);
            }
        }
        const auto pass = [&](const std::vector<double>& in, int dx, int dy) {
            std::vector<double> out(in.size());
            for (int y = 0; y < kH; ++y) {
                for (int x = 0; x < kW; ++x) {
                    double v = 0;
                    for (int i = -radius; i <= radius; ++i) {
                        v += taps[static_cast<std::size_t>(i + radius)] *
                             in[index(x + i * dx, y + i * dy)];
                    }
                    out[index(x, y)] = v;
                }
            }
            return out;
        };
        const std::vector<double> soft = pass(pass(sharp, 1, 0), 0, 1);
        std::vector<int> levels(soft.size());
        std::transform(soft.begin(), soft.end(), levels.begin(),
                       [](double v) { return static_cast<int>(std::lround(v)); });
        return levels;
    }();
    return blurred;
}

// Nearly normal numbers of mean 0 and deviation 1, cheap enough for every pixel of every
// download: the sum of four random bytes (xorshift32), whose spread is close to a Gaussian's
// within 3.4 deviations.
class Gaussian {
public:
    explicit Gaussian(std::uint64_t seed)
        : state_(static_cast<std::uint32_t>(seed ^ (seed >> 32)) | 1U) {}
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        const int sum = static_cast<int>((state_ & 0xFF) + ((state_ >> 8) & 0xFF) +
                                         ((state_ >> 16) & 0xFF) + (state_ >> 24));
        return (sum - kMean) / kDeviation;
    }

private:
    // Four bytes of 0..255: mean 4 x 127.5, variance 4 x (256^2 - 1) / 12.
    static constexpr double kMean = 510.0;
    static constexpr double kDeviation = 147.80;
    std::uint32_t state_;
};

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
    return renderScene(state, PictureFault::none);
}

Picture renderScene(const CameraState& state, PictureFault fault) {
    Picture p(static_cast<std::size_t>(kW) * kH);
    if (state.videoTest) {
        // The generator's grey bars bypass the lens, exposure and gain.
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                at(p, x, y) = static_cast<std::uint8_t>((x * 8 / kW) * 255 / 7);
            }
        }
    } else {
        auto [num, den] = brightness(state);
        if (fault == PictureFault::dark) {
            num *= kDarkLightPercent;
            den *= 100;
        }
        const std::vector<int>* blurred =
            fault == PictureFault::blurred ? &blurredChart() : nullptr;
        const auto scene = [&](int x, int y) {
            switch (fault) {
                case PictureFault::covered:
                    return kCoveredLevel;
                case PictureFault::moved:
                    return chartLevel(std::clamp(x - kMovedRight, 0, kW - 1),
                                      std::clamp(y - kMovedDown, 0, kH - 1));
                case PictureFault::blurred:
                    return (
                        *blurred)[static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)];
                default:
                    return chartLevel(x, y);
            }
        };
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                std::int64_t level = std::min<std::int64_t>(255, scene(x, y) * num / den);
                if (fault == PictureFault::bright) {
                    level = std::min<std::int64_t>(255, 2 * level + 180);  // a lamp in the lens
                }
                at(p, x, y) = static_cast<std::uint8_t>(level);
            }
        }
    }
    if (state.titles == Titles::on) {
        char text[48];
        std::snprintf(text, sizeof text, "NOCTA A%d E%d G%d", state.address, state.exposure,
                      state.gain);
        drawText(p, 16, kH - 24, text);
    }
    return p;
}

void addSensorNoise(Picture& picture, const CameraState& state, int level, std::uint64_t seed) {
    if (level <= 0 || state.videoTest) {
        return;
    }
    const double spread = level * (64 + effectiveGain(state) / 2) / 128.0 *
                          std::sqrt(static_cast<double>(nightSum(state)));
    Gaussian noise(seed);
    for (std::uint8_t& g : picture) {
        if (g == 255) {
            continue;
        }
        const double v = g + spread * noise.next();
        g = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    }
}

const Picture& ChartCache::chart(const CameraState& state, PictureFault fault) {
    if (!state_ || !(*state_ == state) || fault != fault_) {
        picture_ = renderScene(state, fault);
        state_ = state;
        fault_ = fault;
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
