// The picture's judgement: what each of the virtual camera's picture faults gives, what judging
// one frame costs against the frame's own time on the line, and the library's OpenCV code
// against plain loops over the pixels for the same figures. Prints figures; asserts nothing.
#include "capture/frame_image.h"
#include "picture/picture_check.h"
#include "picture/plain_measures.h"
#include "support/bench_figures.h"
#include "support/bench_help.h"
#include "support/camera_frames.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace nocta;
using camsim::PictureFault;
using Clock = std::chrono::steady_clock;

constexpr int kNoise = 4;
constexpr int kLineBaud = 921600;

// The line time of a download of `rows` rows: the start byte, the blocks with their sums and
// the answers, 10 bits a byte.
double lineMs(int rows, int baud) {
    // Rounds up, so rows that fill only part of a last block are charged as a whole block.
    const int blocks = (rows + kBlockRows - 1) / kBlockRows;
    // Four bytes go before the first block. The 1.0 is the one answer byte for each block, and it
    // also makes the sum a double.
    const double bytes = 3 + 1 + blocks * (kBlockBytes + 1.0);
    // Bits over baud gives seconds, times 1000 for milliseconds: 92,160 bytes at 921600 baud take
    // 1000 ms.
    return bytes * 10.0 / baud * 1000.0;
}

// The three pictures one judgement needs, taken from one virtual camera. They are held together so
// that the views and checks made from them have an owner that outlives them.
struct Frames {
    QImage baseline;
    QImage previous;
    QImage frame;
};

// The camera has sensor noise alone for the first two downloads and gets the fault just before the
// third. Baseline and previous frame are therefore healthy, and what the judgement reports comes
// from the fault.
Frames framesWith(PictureFault fault) {
    camsim::VirtualCamera camera;
    camsim::FaultPlan plan;
    plan.noise = kNoise;
    camera.setFaults(plan);
    Frames f;
    f.baseline = test::greyFrame(test::downloadFrame(camera));
    f.previous = test::greyFrame(test::downloadFrame(camera));
    // The same plan is changed and set again, so the faulty frame keeps the noise of the healthy
    // ones.
    plan.picture = fault;
    camera.setFaults(plan);
    f.frame = test::greyFrame(test::downloadFrame(camera));
    // A frozen picture shows only between two frames taken after the fault was set. The frame just
    // taken therefore becomes the previous one and another is downloaded; otherwise the previous
    // frame would still be the healthy one.
    if (fault == PictureFault::frozen) {
        f.previous = f.frame;
        f.frame = test::greyFrame(test::downloadFrame(camera));
    }
    return f;
}

// The row count goes with the judged frame alone; the baseline and the previous frame carry 0 in
// that place.
PictureCheck checkOf(const Frames& f, int rows) {
    PictureCheck check;
    check.frame = {f.frame, rows, std::nullopt};
    check.baseline = PictureFrame{f.baseline, 0, std::nullopt};
    check.previous = PictureFrame{f.previous, 0, std::nullopt};
    return check;
}

std::string figure(const std::optional<double>& v, int decimals) {
    if (!v) {
        return "-";
    }
    // snprintf cuts the text at 31 characters and its terminator, so a huge value is shortened and
    // does not overrun the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, *v);
    return text;
}

// Every row of the table makes a new camera through framesWith, so no fault carries over to the
// next. The row count reaches the judgement only; the downloads are the same for each count.
void faultTable(int rows) {
    std::printf(
        "\nEach picture fault, sensor noise %d, %d rows; baseline and previous frame from "
        "the healthy camera:\n",
        kNoise, rows);
    std::printf("%-8s %6s %8s %7s %7s %6s %10s %10s %7s  %s\n", "fault", "mean", "contrast",
                "black%", "white%", "focus", "similarity", "focusRatio", "change", "problems");
    for (const PictureFault fault :
         {PictureFault::none, PictureFault::covered, PictureFault::dark, PictureFault::bright,
          PictureFault::blurred, PictureFault::moved, PictureFault::frozen}) {
        const PictureReport r = judgePicture(checkOf(framesWith(fault), rows));
        const PictureMeasures& m = r.measures;
        // The shares are fractions and are printed times 100. The pointers from c_str() and
        // constData() belong to temporaries that live until this printf ends, so they must not be
        // stored for later.
        std::printf("%-8s %6.1f %8.2f %7.2f %7.2f %6.2f %10s %10s %7s  %s\n",
                    camsim::pictureFaultWord(fault), m.mean, m.contrast, 100 * m.nearBlack,
                    100 * m.nearWhite, m.focus, figure(r.similarity, 3).c_str(),
                    figure(r.focusRatio, 3).c_str(), figure(r.change, 2).c_str(),
                    r.problems.empty() ? "(none)" : r.problemWords().toUtf8().constData());
    }
}

// The median of `runs` timings of `work`, in milliseconds.
double medianMs(int runs, const std::function<void()>& work) {
    work();  // warm up
    // Collects one sample for each timed run; the caller must ask for at least one run, which main
    // ensures.
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return bench::median(ms);
}

// A view into the image's own buffer, not a copy: the QImage must outlive it and stay unchanged.
// The width serves as the distance between rows too.
bench::GreyPixels pixels(const QImage& frame, int rows) {
    return {frame.constBits(), frame.width(), rows};  // 752 is a multiple of 4: rows unpadded
}

volatile double sink = 0;  // keeps the compiler from dropping work whose result is unused

// The frames are downloaded once, before any timing, and both row counts judge the same pictures.
void judgementCost(int runs) {
    const Frames f = framesWith(PictureFault::none);
    std::printf(
        "\nJudging one frame (measures, baseline, previous frame), median of %d runs, "
        "against its line time at %d baud:\n",
        runs, kLineBaud);
    for (const int rows : {kFrameHeight, 72}) {
        const PictureCheck check = checkOf(f, rows);
        // Only the judgement lies inside the timed work; the check was built before. Storing one
        // of its figures in the volatile sink makes the call count as used.
        const double ms = medianMs(runs, [&] { sink = judgePicture(check).measures.focus; });
        const double line = lineMs(rows, kLineBaud);
        // A judgement of 1 ms against a line time of 100 ms would print 1.0000 %.
        std::printf("  %3d rows: %.3f ms, line time %.1f ms: %.4f %% of it (goal <= 1 %%)\n", rows,
                    ms, line, 100 * bench::ratio(ms, line));
    }
}

void opencvAgainstLoops(int runs) {
    const Frames f = framesWith(PictureFault::none);
    const auto frame = pixels(f.frame, kFrameHeight);
    const auto base = pixels(f.baseline, kFrameHeight);
    // One comparison: the same figure worked out by the library and by the loops, both as a double
    // so that they can be subtracted.
    struct Row {
        const char* what;
        std::function<double()> library;
        std::function<double()> plain;
    };
    const PictureMeasures lib = measurePicture(f.frame);
    const bench::PlainMeasures loop = bench::plainMeasures(frame);
    // The lambdas hold the frames and views by reference, so the list must not outlive this
    // function. The similarity and the change are dereferenced unchecked, so they must have a
    // value for these frames.
    const std::vector<Row> rows{
        {"measures of a frame (mean, contrast, shares, focus)",
         [&] { return measurePicture(f.frame).focus; },
         [&] { return bench::plainMeasures(frame).focus; }},
        {"similarity with the baseline",
         [&] { return *pictureSimilarity(f.frame, f.baseline, kFrameHeight); },
         [&] { return bench::plainSimilarity(frame, base); }},
        {"change since the previous frame",
         [&] { return *pictureChange(f.frame, f.previous, kFrameHeight); },
         [&] { return bench::plainChange(frame, pixels(f.previous, kFrameHeight)); }},
    };
    std::printf(
        "\nOpenCV (the library) against plain loops over the pixels, 752 x 288, median "
        "of %d runs:\n",
        runs);
    std::printf("  %-52s %9s %9s %7s %12s\n", "", "OpenCV ms", "loops ms", "loops/", "difference");
    double totalLib = 0;
    double totalPlain = 0;
    for (const Row& r : rows) {
        const double a = medianMs(runs, [&] { sink = r.library(); });
        const double b = medianMs(runs, [&] { sink = r.plain(); });
        // The last row adds up the medians; it is not a timing of the three run together.
        totalLib += a;
        totalPlain += b;
        // Both sides run once more here, outside the timings, to give the difference of their
        // figures. A value above 1 under loops/ means the loops are slower.
        std::printf("  %-52s %9.3f %9.3f %7.2f %12.2e\n", r.what, a, b, bench::ratio(b, a),
                    std::abs(r.library() - r.plain()));
    }
    std::printf("  %-52s %9.3f %9.3f %7.2f\n", "all three", totalLib, totalPlain,
                bench::ratio(totalPlain, totalLib));
    // The first row's difference covers the focus alone, so the mean, the contrast and the
    // near-black share are set side by side here.
    std::printf(
        "  figures of the frame, OpenCV / loops: mean %.6f / %.6f, contrast %.6f / %.6f, "
        "near black %.6f / %.6f, focus %.6f / %.6f\n",
        lib.mean, loop.mean, lib.contrast, loop.contrast, lib.nearBlack, loop.nearBlack, lib.focus,
        loop.focus);
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage =
        "usage: picture_bench [--runs N]\n"
        "Prints each picture fault's figures, the cost of judging one frame against its line "
        "time, and OpenCV against plain loops (median of N runs, default 51). Build it with the "
        "release preset.\n";
    if (bench::helpAsked(argc, argv, kUsage)) {
        return 0;
    }
    int runs = 51;
    // A --runs with nothing after it falls through to the usage text and exit code 2, as an
    // unknown argument does.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            // atoi gives 0 for text that is no number, and max lifts 0 and negative counts to 1,
            // so there is always a sample to take the median of.
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    std::printf("load average: %s\n", bench::loadLine().c_str());
    faultTable(kFrameHeight);
    faultTable(72);
    judgementCost(runs);
    opencvAgainstLoops(runs);
    return 0;
}
