#pragma once

#include <QImage>
#include <QRect>

#include <optional>

// The figures that tell whether a camera still sees, of one frame or of two frames of the same
// camera. Frames are 8-bit grey: indexed with entry g grey g (the viewer's and the frame files'
// frames) or Format_Grayscale8. Every function is a pure function of its arguments, safe from
// any thread.
namespace nocta {

// The grey levels counted as near black (0 to this) and near white (this to 255).
inline constexpr int kNearBlackTop = 15;
inline constexpr int kNearWhiteBottom = 240;

struct PictureMeasures {
    QRect area;              // the pixels measured, in frame coordinates; empty when none were
    double mean = 0.0;       // grey level, 0 to 255
    double contrast = 0.0;   // standard deviation of the grey levels (of these pixels)
    double nearBlack = 0.0;  // share, 0 to 1, of the pixels at 0 to kNearBlackTop
    double nearWhite = 0.0;  // share of the pixels at kNearWhiteBottom to 255
    // Focus: the standard deviation of the Laplacian of the picture smoothed by a Gaussian of
    // 1 pixel. The smoothing takes most of the sensor's pixel-to-pixel noise away and little of
    // a sharp edge, so that a noisy picture does not pass for a sharp one.
    double focus = 0.0;
    bool operator==(const PictureMeasures&) const = default;
};

// Whether the image is a frame these functions read.
bool isGreyFrame(const QImage& frame);

// The figures of `area` of the frame (cut to it; a null area is the whole frame). Nothing is
// measured of an image that is not grey or an area off it: `area` is then empty.
PictureMeasures measurePicture(const QImage& frame, QRect area = {});

// The first `rows` rows of the frame, all of them for 0 or more than it has.
QRect topRows(const QImage& frame, int rows);

// Two frames of the same width compared over their first `rows` rows (both must hold them).

// Similarity: the normalised correlation of the two pictures reduced to blocks of 4 x 4 pixels
// (sensor noise averages out, the view stays), from 1 for the same view down through 0; it does
// not change with brightness or gain. Nothing when the frames differ in width, hold fewer than
// `rows` rows or fewer than 4, or either picture is even at that scale (nothing to correlate).
std::optional<double> pictureSimilarity(const QImage& a, const QImage& b, int rows);

// Change: the mean absolute difference of the grey levels, pixel by pixel. A live camera's
// frames differ at least by its sensor's noise; a frozen one's not at all. Nothing when the
// frames differ in width or hold fewer than `rows` rows.
std::optional<double> pictureChange(const QImage& a, const QImage& b, int rows);

}  // namespace nocta
