/*
 * Works out the picture figures with integer sums and nested loops, as a reference for a faster
 * implementation. The single-frame figures come from one pass over the pixels, then a smoothing
 * across, a smoothing down and a Laplacian, where each stage reads the buffer the one before it
 * filled. Similarity correlates two pictures after averaging them in 4 by 4 blocks, while change
 * compares them pixel by pixel. Inputs are unpadded views and must hold at least one pixel, since
 * the sums are divided by the pixel count.
 */
#include "picture/plain_measures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace nocta::bench {

namespace {

// OpenCV's reflect-101 border: -1 is 1, n is n - 2.
int reflect(int i, int n) {
    // With a single element the folding below would swap between -1 and 1 for ever.
    if (n == 1) {
        return 0;
    }
    // Loops because one fold may not be enough on a short side: with n = 2, -3 becomes 3, then -1,
    // then 1.
    while (i < 0 || i >= n) {
        i = i < 0 ? -i : 2 * (n - 1) - i;
    }
    return i;
}

// Weights exp(-d*d/2) for distances -3 to 3, divided by their total so that they sum to 1 and
// smoothing keeps the brightness. The middle one is about 0.399, the outer ones about 0.0044.
std::array<float, 7> gaussianTaps() {
    std::array<float, 7> taps{};
    double total = 0;
    for (int i = 0; i < 7; ++i) {
        total += std::exp(-(i - 3) * (i - 3) / 2.0);
    }
    for (int i = 0; i < 7; ++i) {
        taps[static_cast<std::size_t>(i)] =
            static_cast<float>(std::exp(-(i - 3) * (i - 3) / 2.0) / total);
    }
    return taps;
}

// Expects width and rows already cut to multiples of 4.
std::vector<double> reduced(GreyPixels f, int width, int rows) {
    std::vector<double> out(static_cast<std::size_t>(width / 4) * (rows / 4));
    for (int by = 0; by < rows / 4; ++by) {
        for (int bx = 0; bx < width / 4; ++bx) {
            int sum = 0;
            for (int y = 0; y < 4; ++y) {
                // Steps by the picture's full width, which may be larger than the cut width.
                const std::uint8_t* row = f.data + static_cast<std::size_t>(by * 4 + y) * f.width;
                for (int x = 0; x < 4; ++x) {
                    sum += row[bx * 4 + x];
                }
            }
            out[static_cast<std::size_t>(by) * (width / 4) + bx] = sum / 16.0;
        }
    }
    return out;
}

}  // namespace

PlainMeasures plainMeasures(GreyPixels f) {
    PlainMeasures m;
    const std::size_t n = static_cast<std::size_t>(f.width) * f.rows;
    long long sum = 0;
    long long squares = 0;
    long long black = 0;
    long long white = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int g = f.data[i];
        sum += g;
        squares += g * g;
        // Both limits are inclusive: 15 counts as black and 240 as white.
        black += g <= 15 ? 1 : 0;
        white += g >= 240 ? 1 : 0;
    }
    m.mean = static_cast<double>(sum) / n;
    // Mean of squares less the squared mean: pixels 10 and 20 give 250 - 225 = 25, so 5. Rounding
    // can leave a flat picture slightly below zero, hence the max before the root.
    m.contrast = std::sqrt(std::max(0.0, static_cast<double>(squares) / n - m.mean * m.mean));
    m.nearBlack = static_cast<double>(black) / n;
    m.nearWhite = static_cast<double>(white) / n;

    // Gaussian across, then down, then the Laplacian, each with the reflect-101 border.
    static const std::array<float, 7> taps = gaussianTaps();
    const int w = f.width;
    const int h = f.rows;
    std::vector<float> across(n);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = f.data + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            float v = 0;
            for (int k = 0; k < 7; ++k) {
                v += taps[static_cast<std::size_t>(k)] * row[reflect(x + k - 3, w)];
            }
            across[static_cast<std::size_t>(y) * w + x] = v;
        }
    }
    std::vector<float> smooth(n);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float v = 0;
            for (int k = 0; k < 7; ++k) {
                v += taps[static_cast<std::size_t>(k)] *
                     across[static_cast<std::size_t>(reflect(y + k - 3, h)) * w + x];
            }
            smooth[static_cast<std::size_t>(y) * w + x] = v;
        }
    }
    double lapSum = 0;
    double lapSquares = 0;
    // Reflects both coordinates, so the Laplacian can ask for neighbours outside the picture.
    const auto at = [&](int x, int y) {
        return smooth[static_cast<std::size_t>(reflect(y, h)) * w + reflect(x, w)];
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double l =
                at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1) - 4.0 * at(x, y);
            lapSum += l;
            lapSquares += l * l;
        }
    }
    const double lapMean = lapSum / n;
    // The spread of the Laplacian: sharp edges widen it, and a flat picture gives about 0.
    m.focus = std::sqrt(std::max(0.0, lapSquares / n - lapMean * lapMean));
    return m;
}

double plainSimilarity(GreyPixels a, GreyPixels b) {
    // Cuts to whole blocks: 750 becomes 748. The first picture's width is used for both, so the
    // second must be at least as wide.
    const int width = a.width - a.width % 4;
    const int rows = std::min(a.rows, b.rows) / 4 * 4;
    const std::vector<double> ra = reduced(a, width, rows);
    const std::vector<double> rb = reduced(b, width, rows);
    double ma = 0;
    double mb = 0;
    for (std::size_t i = 0; i < ra.size(); ++i) {
        ma += ra[i];
        mb += rb[i];
    }
    ma /= ra.size();
    mb /= rb.size();
    double cov = 0;
    double va = 0;
    double vb = 0;
    for (std::size_t i = 0; i < ra.size(); ++i) {
        cov += (ra[i] - ma) * (rb[i] - mb);
        va += (ra[i] - ma) * (ra[i] - ma);
        vb += (rb[i] - mb) * (rb[i] - mb);
    }
    // Correlation ignores brightness and gain: a picture compared with itself doubled plus 10
    // gives 1.
    return cov / std::sqrt(va * vb);
}

double plainChange(GreyPixels a, GreyPixels b) {
    // One index walks both pictures, so their widths must be equal; extra rows of the taller one
    // are left out.
    const std::size_t n = static_cast<std::size_t>(a.width) * std::min(a.rows, b.rows);
    long long sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += std::abs(int{a.data[i]} - int{b.data[i]});
    }
    return static_cast<double>(sum) / n;
}

}  // namespace nocta::bench
