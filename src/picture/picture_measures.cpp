#include "picture/picture_measures.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace nocta {

namespace {

// The smoothing before the Laplacian: a Gaussian of 1 pixel, 7 taps (3 sigma each side).
constexpr double kFocusSigma = 1.0;
constexpr int kFocusTaps = 7;
// The block side the similarity reduces both pictures by.
constexpr int kSimilarityBlock = 4;
// A reduced picture whose grey levels spread less than this has nothing to correlate.
constexpr double kEvenSpread = 1e-6;

// The area's pixels as OpenCV's matrix over the image's own memory: nothing is copied, and the
// matrix must not outlive the image or be written to.
cv::Mat view(const QImage& frame, QRect area) {
    return cv::Mat(area.height(), area.width(), CV_8U,
                   const_cast<uchar*>(frame.constScanLine(area.top())) + area.left(),
                   static_cast<std::size_t>(frame.bytesPerLine()));
}

double share(int pixels, QRect area) {
    return static_cast<double>(pixels) / (static_cast<double>(area.width()) * area.height());
}

// The rows both frames hold, or an empty rectangle when they cannot be compared.
QRect commonArea(const QImage& a, const QImage& b, int rows) {
    if (!isGreyFrame(a) || !isGreyFrame(b) || a.width() != b.width() || rows < 1 ||
        rows > a.height() || rows > b.height()) {
        return {};
    }
    return {0, 0, a.width(), rows};
}

}  // namespace

bool isGreyFrame(const QImage& frame) {
    if (frame.isNull()) {
        return false;
    }
    if (frame.format() == QImage::Format_Grayscale8) {
        return true;
    }
    if (frame.format() != QImage::Format_Indexed8 || frame.colorCount() != 256) {
        return false;
    }
    for (int g = 0; g < 256; ++g) {
        if (frame.color(g) != qRgb(g, g, g)) {
            return false;
        }
    }
    return true;
}

QRect topRows(const QImage& frame, int rows) {
    const int height = rows <= 0 ? frame.height() : std::min(rows, frame.height());
    return {0, 0, frame.width(), height};
}

PictureMeasures measurePicture(const QImage& frame, QRect area) {
    PictureMeasures out;
    if (!isGreyFrame(frame)) {
        return out;
    }
    out.area = area.isNull() ? frame.rect() : area & frame.rect();
    if (out.area.isEmpty()) {
        out.area = QRect();
        return out;
    }
    const cv::Mat pixels = view(frame, out.area);
    cv::Scalar mean;
    cv::Scalar deviation;
    cv::meanStdDev(pixels, mean, deviation);
    out.mean = mean[0];
    out.contrast = deviation[0];
    out.nearBlack = share(cv::countNonZero(pixels <= kNearBlackTop), out.area);
    out.nearWhite = share(cv::countNonZero(pixels >= kNearWhiteBottom), out.area);

    cv::Mat levels;
    pixels.convertTo(levels, CV_32F);
    cv::GaussianBlur(levels, levels, cv::Size(kFocusTaps, kFocusTaps), kFocusSigma, kFocusSigma,
                     cv::BORDER_REFLECT_101);
    cv::Mat edges;
    cv::Laplacian(levels, edges, CV_32F, 1, 1.0, 0.0, cv::BORDER_REFLECT_101);
    cv::meanStdDev(edges, mean, deviation);
    out.focus = deviation[0];
    return out;
}

std::optional<double> pictureSimilarity(const QImage& a, const QImage& b, int rows) {
    const QRect common = commonArea(a, b, rows);
    // Whole blocks only: the last rows and columns short of a block are left out.
    const int width = common.width() - common.width() % kSimilarityBlock;
    const int height = common.height() - common.height() % kSimilarityBlock;
    if (width == 0 || height == 0) {
        return std::nullopt;
    }
    const QRect blocks(0, 0, width, height);
    const cv::Size reduced(width / kSimilarityBlock, height / kSimilarityBlock);
    const auto reduce = [&](const QImage& frame) {
        cv::Mat levels;
        view(frame, blocks).convertTo(levels, CV_32F);
        cv::Mat out;
        // An area reduction by a whole factor is the mean of each block.
        cv::resize(levels, out, reduced, 0, 0, cv::INTER_AREA);
        return out;
    };
    cv::Mat ra = reduce(a);
    cv::Mat rb = reduce(b);
    cv::Scalar meanA;
    cv::Scalar spreadA;
    cv::Scalar meanB;
    cv::Scalar spreadB;
    cv::meanStdDev(ra, meanA, spreadA);
    cv::meanStdDev(rb, meanB, spreadB);
    if (spreadA[0] < kEvenSpread || spreadB[0] < kEvenSpread) {
        return std::nullopt;
    }
    ra -= meanA;
    rb -= meanB;
    const double n = static_cast<double>(reduced.area());
    // Rounding may carry a correlation of the same picture a hair past 1.
    return std::clamp(ra.dot(rb) / n / (spreadA[0] * spreadB[0]), -1.0, 1.0);
}

std::optional<double> pictureChange(const QImage& a, const QImage& b, int rows) {
    const QRect common = commonArea(a, b, rows);
    if (common.isEmpty()) {
        return std::nullopt;
    }
    cv::Mat difference;
    cv::absdiff(view(a, common), view(b, common), difference);
    return cv::mean(difference)[0];
}

}  // namespace nocta
