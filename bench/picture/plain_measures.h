#pragma once

// The picture's figures written as plain loops over the pixels, the same definitions as the
// library's OpenCV code (the same smoothing, Laplacian, borders and block reduction): the bench
// times the two side by side and shows how far their figures differ.
#include <cstdint>
#include <vector>

namespace nocta::bench {

// Rows of 8-bit grey pixels, `width` apart.
struct GreyPixels {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int rows = 0;
};

struct PlainMeasures {
    double mean = 0;
    double contrast = 0;
    double nearBlack = 0;
    double nearWhite = 0;
    double focus = 0;
};

PlainMeasures plainMeasures(GreyPixels frame);
double plainSimilarity(GreyPixels a, GreyPixels b);
double plainChange(GreyPixels a, GreyPixels b);

}  // namespace nocta::bench
