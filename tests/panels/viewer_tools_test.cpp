// The viewer's tools: value under the mouse, zoom, histogram, saving; and its look at start.
#include "camsim/test_chart.h"
#include "capture/bmp_file.h"
#include "panels/frame_view.h"
#include "panels/frame_viewer.h"
#include "panels/histogram_view.h"
#include "panels/panel_locale.h"
#include "panels/profile_view.h"
#include "support/wait.h"
#include "texts/message_text.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

namespace nocta {
namespace {

// The viewer's remembered settings start afresh for each test.
struct FreshSettings {
    // A settings file that does not exist is no error here: remove() then returns false, and the
    // result is not used.
    FreshSettings() { QFile::remove(TForm3::settingsPath()); }
};

// The fixture shows a real viewer and drives it with events sent straight to its widgets. Tests
// write pixels through viewer.image() and then read back either the viewer's own figures or the
// grey actually painted on the view.
class ViewerTools : public ::testing::Test {
protected:
    void SetUp() override {
        viewer.show();
        // Lets the show and layout events run, so that sizes and scroll bars are settled before a
        // test reads them.
        QCoreApplication::processEvents();
    }
    FrameView& view() { return *viewer.findChild<FrameView*>("Image1"); }
    QScrollArea& area() { return *viewer.findChild<QScrollArea*>("ImageArea"); }
    void moveTo(QPoint p) {
        // The position is in view coordinates, so at zoom 4 a frame pixel x spans 4x to 4x + 3. No
        // button is held, which makes this a hover and not a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(p), view().mapToGlobal(QPointF(p)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view(), &move);
    }
    void ctrlWheel(int notches) {
        // Qt counts 120 units of angle for one wheel notch, so a positive count zooms in and a
        // negative one zooms out.
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area().viewport(), &wheel);
    }
    // The test chart of the virtual camera in the viewer's image.
    camsim::Picture loadChart() {
        const camsim::Picture chart = camsim::renderChart(camsim::CameraState{});
        for (int y = 0; y < kFrameHeight; ++y) {
            // Copied row by row: the chart is one run of kFrameWidth greys per row, while QImage
            // gives its own address for each line.
            std::copy_n(chart.begin() + y * kFrameWidth, kFrameWidth, viewer.image().scanLine(y));
        }
        // The pixels were written straight into the image, so the viewer has to be told to show
        // them.
        viewer.refreshImage();
        return chart;
    }

    // A left-button drag on the view from one point to another, or a click when they are equal.
    void drag(QPoint from, QPoint to) {
        // sendEvent() delivers at once, so the view has handled the whole gesture when drag()
        // returns. The last argument is the buttons still held after the event, hence none at the
        // release.
        const auto send = [this](QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(p), view().mapToGlobal(QPointF(p)), Qt::LeftButton,
                              buttons, Qt::NoModifier);
            QApplication::sendEvent(&view(), &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // Equal points send a press and a release with no move between them, which the viewer
        // takes as a click.
        if (to != from) {
            send(QEvent::MouseMove, to, Qt::LeftButton);
        }
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    // The grey shown at a pixel of the view.
    int shownGrey(QPoint p) {
        // Renders one pixel of the widget instead of reading the image, so zoom, stretch and
        // overlays are included. For a grey, qGray() gives back the same level.
        return qGray(view().grab(QRect(p, QSize(1, 1))).toImage().pixel(0, 0));
    }

    // Declared before the viewer, since members are built in order: the old settings file must be
    // gone when the viewer's constructor runs.
    FreshSettings fresh_;
    TForm3 viewer;
};

// Answers every error box, keeping its text.
struct BoxAnswerer {
    // A modal box holds its caller in a nested event loop, so the answer has to come from a timer
    // that fires inside that loop. An instance must exist before the call that brings up the box,
    // or the test would wait there.
    BoxAnswerer() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // The cast gives null when no modal widget is up or when it is not a message box, and
            // that tick then does nothing.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text());
                box->accept();
            }
        });
        timer.start(20);
    }
    QTimer timer;
    std::vector<QString> texts;
};

TEST_F(ViewerTools, LooksAsBeforeAtStart) {
    EXPECT_EQ(viewer.size(), QSize(765, 300));
    // The area is exactly one frame, 752 by 288, so at zoom 1 no scroll bar is needed.
    EXPECT_EQ(area().geometry(), QRect(6, 8, 752, 288));
    EXPECT_EQ(view().geometry(), QRect(0, 0, 752, 288));
    EXPECT_FALSE(area().horizontalScrollBar()->isVisible());
    EXPECT_FALSE(area().verticalScrollBar()->isVisible());
    EXPECT_TRUE(viewer.probeText().isEmpty());
    EXPECT_FALSE(viewer.histogram().isVisible());
    EXPECT_TRUE(viewer.infoText().isEmpty());
    EXPECT_FALSE(viewer.findChild<QLabel*>("ViewerInfo")->isVisible());
    EXPECT_FALSE(viewer.aspectCorrected());
}

TEST_F(ViewerTools, ShowsPositionAndGreyUnderTheMouseAtAnyZoom) {
    // In the viewer's image the pixel index is the grey itself, so 77 is both what is stored and
    // what is shown.
    viewer.image().setPixel(10, 20, 77);
    moveTo({10, 20});
    EXPECT_EQ(viewer.probeText(), "x 10  y 20  яркость 77");
    viewer.setZoom(4);
    // View point (43, 81) divided by 4 is (10, 20) with the remainder dropped: a point inside the
    // enlarged pixel, not at its corner.
    moveTo({4 * 10 + 3, 4 * 20 + 1});
    EXPECT_EQ(viewer.probeText(), "x 10  y 20  яркость 77");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view(), &leave);
    EXPECT_TRUE(viewer.probeText().isEmpty());
}

TEST_F(ViewerTools, ZoomsFromOneToEightByRepeatingPixelsWithScrollBars) {
    // Two neighbours at opposite ends of the scale: smoothing between them would show as a grey
    // other than 255 or 0.
    viewer.image().setPixel(100, 50, 255);
    viewer.image().setPixel(101, 50, 0);
    ctrlWheel(1);
    EXPECT_EQ(viewer.zoom(), 2);
    EXPECT_EQ(view().size(), QSize(2 * 752, 2 * 288));
    // The scroll bars appear when the area lays itself out again, which happens in the event loop.
    QCoreApplication::processEvents();
    EXPECT_TRUE(area().horizontalScrollBar()->isVisible());
    // At zoom 2 pixel (100, 50) covers view columns 200 and 201 and pixel (101, 50) columns 202
    // and 203, so the 4 by 2 grab holds both enlarged pixels whole.
    const QImage shown = view().grab(QRect(200, 100, 4, 2)).toImage();
    EXPECT_EQ(qGray(shown.pixel(0, 0)), 255);
    EXPECT_EQ(qGray(shown.pixel(1, 1)), 255);
    EXPECT_EQ(qGray(shown.pixel(2, 0)), 0);
    EXPECT_EQ(qGray(shown.pixel(3, 1)), 0);

    // Far more notches than there are steps, to show that the zoom stops at 8 and, on the way
    // back, at 1.
    ctrlWheel(20);
    EXPECT_EQ(viewer.zoom(), 8);
    ctrlWheel(-20);
    EXPECT_EQ(viewer.zoom(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(view().size(), QSize(752, 288));
    EXPECT_FALSE(area().horizontalScrollBar()->isVisible());
}

TEST_F(ViewerTools, KeysZoomAndShowTheHistogram) {
    viewer.activateWindow();
    // The keys act as window shortcuts, so the window has to be active before they are sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer));
    QTest::keyClick(&viewer, Qt::Key_Plus);
    QTest::keyClick(&viewer, Qt::Key_Plus);
    // Two steps up from 1 give 3, and the minus below takes one back.
    EXPECT_EQ(viewer.zoom(), 3);
    QTest::keyClick(&viewer, Qt::Key_Minus);
    EXPECT_EQ(viewer.zoom(), 2);
    QTest::keyClick(&viewer, Qt::Key_H);
    EXPECT_TRUE(viewer.histogram().isVisible());
}

TEST_F(ViewerTools, HistogramOfTheVirtualCamerasChart) {
    const camsim::Picture chart = loadChart();
    viewer.toggleHistogram();
    ASSERT_TRUE(viewer.histogram().isVisible());
    const FrameStats& stats = viewer.histogram().stats();
    // lo and hi are iterators into chart, so chart has to outlive them.
    const auto [lo, hi] = std::minmax_element(chart.begin(), chart.end());
    EXPECT_EQ(stats.min, *lo);
    EXPECT_EQ(stats.max, *hi);
    const double mean = std::accumulate(chart.begin(), chart.end(), 0.0) / chart.size();
    EXPECT_DOUBLE_EQ(stats.mean, mean);
    // Both ends of the scale, the middle and the chart's own extremes. int{} widens the 8-bit
    // greys so that the list has one type.
    for (int g : {0, int{*lo}, 128, int{*hi}, 255}) {
        EXPECT_EQ(stats.bins[g], std::count(chart.begin(), chart.end(), g)) << g;
    }
    // Each pixel falls into exactly one bin, so the bins add up to 216576.
    EXPECT_EQ(std::accumulate(stats.bins.begin(), stats.bins.end(), 0), 752 * 288);
    double squares = 0;
    for (const std::uint8_t g : chart) {
        squares += (g - mean) * (g - mean);
    }
    // The sum is divided by the pixel count and not by the count less one. The tolerance allows
    // for rounding that differs with the order of adding.
    EXPECT_NEAR(stats.stdDev, std::sqrt(squares / chart.size()), 1e-9);
    const QString summary = viewer.histogram().findChild<QLabel*>("HistogramSummary")->text();
    // Compared up to the word for contrast only, so its value and what follows are left open. The
    // Russian locale writes the mean with a decimal comma.
    EXPECT_TRUE(summary.startsWith(QStringLiteral("мин %1  макс %2  среднее %3  контраст ")
                                       .arg(*lo)
                                       .arg(*hi)
                                       .arg(QLocale(QLocale::Russian).toString(mean, 'f', 1))))
        << summary.toStdString();
    EXPECT_EQ(viewer.histogram().scope(), "весь кадр, 752 × 288");
    viewer.toggleHistogram();
    EXPECT_FALSE(viewer.histogram().isVisible());
}

TEST_F(ViewerTools, SavesPngEqualToTheImageAndBmpAsTheFrameFiles) {
    loadChart();
    QTemporaryDir dir;
    ASSERT_TRUE(viewer.saveAs(dir.filePath("frame.png")));
    const QImage png(dir.filePath("frame.png"));
    ASSERT_EQ(png.size(), viewer.image().size());
    // Differences are counted and checked once, so a bad save gives one number and not a message
    // for each pixel.
    int differing = 0;
    for (int y = 0; y < png.height(); ++y) {
        for (int x = 0; x < png.width(); ++x) {
            differing += qGray(png.pixel(x, y)) != viewer.image().pixelIndex(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);

    ASSERT_TRUE(viewer.saveAs(dir.filePath("frame.bmp")));
    QFile bmp(dir.filePath("frame.bmp"));
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    // Byte for byte, header included, against the encoder called directly on the same image.
    EXPECT_EQ(bmp.readAll(), encodeGreyBmp(viewer.image()));

    // A name with another extension, or none, is saved as PNG under name + ".png".
    ASSERT_TRUE(viewer.saveAs(dir.filePath("copy")));
    EXPECT_FALSE(QImage(dir.filePath("copy.png")).isNull());
}

TEST_F(ViewerTools, DisplayToolsLeaveTheImageAndItsFilesByteIdentical) {
    loadChart();
    // copy() takes the pixels themselves, so the comparison does not share data with the image the
    // viewer goes on using.
    const QImage before = viewer.image().copy();
    QTemporaryDir dir;
    // Saves the picture in both formats and returns the files' bytes joined, BMP first. The tag
    // goes into the file names alone, so equal images must give equal results.
    const auto saved = [&](const QString& tag) {
        QByteArray bytes;
        for (const QString& name : {tag + ".bmp", tag + ".png"}) {
            EXPECT_TRUE(viewer.saveAs(dir.filePath(name)));
            QFile file(dir.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            bytes += file.readAll();
        }
        return bytes;
    };
    const QByteArray plain = saved("plain");

    // The tools are switched on together, so that one acting on the stored pixels, alone or with
    // another, would show up in the image or in the files.
    viewer.setAspectCorrected(true);
    viewer.setStretchClip(0.01);
    viewer.fitToWindow();
    viewer.setRegion(QRect(100, 50, 200, 100));
    viewer.showProfile(ProfileAxis::Row, 40);
    viewer.toggleHistogram();
    viewer.histogram().setLogScale(true);
    QCoreApplication::processEvents();
    // Grabbing forces a paint, which catches a change made while drawing as well as one made by
    // the setters.
    view().grab();  // painted with all of them
    EXPECT_EQ(viewer.image(), before);
    EXPECT_EQ(saved("tools"), plain);

    // Switching the tools off must not write anything back either, so the image and both files are
    // compared once more.
    viewer.setZoom(3);
    viewer.setStretched(false);
    viewer.setAspectCorrected(false);
    viewer.setRegion({});
    EXPECT_EQ(viewer.image(), before);
    EXPECT_EQ(saved("off"), plain);
}

TEST_F(ViewerTools, AspectCorrectionShowsEachRowTwiceAndIsRemembered) {
    for (int y = 0; y < kFrameHeight; ++y) {
        // Each row carries its own number as its grey, so a painted level tells which row it came
        // from. The numbers wrap at 256, and the rows checked below stay under that.
        std::fill_n(viewer.image().scanLine(y), kFrameWidth, static_cast<uchar>(y % 256));
    }
    viewer.refreshImage();
    const int plainHeight = viewer.height();
    viewer.setAspectCorrected(true);
    // 2 × 288 = 576 rows, with the width left as it was.
    EXPECT_EQ(view().size(), QSize(752, 576));
    EXPECT_GT(viewer.height(), plainHeight) << "the window makes room for the taller picture";
    for (const int y : {0, 1, 100, 255}) {
        // Frame row 100, for example, must appear at view rows 200 and 201.
        EXPECT_EQ(shownGrey({5, 2 * y}), y);
        EXPECT_EQ(shownGrey({5, 2 * y + 1}), y);
    }
    EXPECT_TRUE(viewer.infoText().contains("строки ×2"));
    // The pixel under the mouse is still the frame's.
    moveTo({20, 2 * 100 + 1});
    // View row 201 halves to frame row 100: the probe counts in frame rows, not in painted ones.
    EXPECT_EQ(viewer.probeText(), "x 20  y 100  яркость 100");

    // Built while the first viewer is still open, so the choice must already be stored when
    // setAspectCorrected() returns, not when the viewer closes.
    TForm3 next;  // a viewer opened later, or at the next start, takes the choice
    EXPECT_TRUE(next.aspectCorrected());
    EXPECT_TRUE(QFile::exists(TForm3::settingsPath()));
    EXPECT_NE(QFileInfo(TForm3::settingsPath()).fileName(), "Nocta.ini");
    viewer.setAspectCorrected(false);
    EXPECT_EQ(view().size(), QSize(752, 288));
    EXPECT_EQ(viewer.height(), plainHeight);
    // Switching off is stored in the same way; otherwise this viewer would still start with
    // doubled rows.
    TForm3 third;
    EXPECT_FALSE(third.aspectCorrected());
}

TEST_F(ViewerTools, ContrastStretchShowsTheChosenRangeFromBlackToWhite) {
    QImage& image = viewer.image();
    image.fill(100);
    for (int y = 0; y < kFrameHeight; ++y) {
        // The left 376 columns stay at 100 and the right 376 become 200, which makes these two
        // levels the bulk of the frame.
        std::fill_n(image.scanLine(y) + 376, 376, uchar{200});
    }
    image.setPixel(10, 10, 150);
    // Two rows at 0 and two at 255: under 1 % of the pixels each.
    std::fill_n(image.scanLine(286), kFrameWidth, uchar{0});
    // Row 286 is at 0 and row 287 at 255. Each is 752 of 216576 pixels, about 0.35 %, so a clip of
    // 1 % passes over both.
    std::fill_n(image.scanLine(287), kFrameWidth, uchar{255});
    viewer.refreshImage();
    EXPECT_EQ(shownGrey({0, 0}), 100);

    viewer.setStretched(true);
    // With no clip set, the two extreme rows alone make the range 0 to 255, which leaves the greys
    // as they are.
    EXPECT_EQ(viewer.stretchShown().low, 0);
    EXPECT_EQ(viewer.stretchShown().high, 255);
    EXPECT_TRUE(viewer.infoText().contains("контраст 0..255 (мин–макс)"));

    // One percent at either end now swallows the 0 and 255 rows, and the range closes to 100..200.
    viewer.setStretchClip(0.01);
    EXPECT_TRUE(viewer.infoText().contains("контраст 100..200 (1,0–99,0 %)"))
        << viewer.infoText().toStdString();
    EXPECT_EQ(shownGrey({0, 0}), 0);
    EXPECT_EQ(shownGrey({400, 0}), 255);
    // (150 − 100) × 255 / 100 = 127.5, shown as 128.
    EXPECT_EQ(shownGrey({10, 10}), 128);

    // With a region, the region's own range.
    viewer.setStretchClip(0.0);
    // These 20 by 20 pixels hold 100 and the single 150, so with the clip back at zero the range
    // is 100..150 and these two levels become black and white.
    viewer.setRegion(QRect(0, 0, 20, 20));
    EXPECT_EQ(viewer.stretchShown().low, 100);
    EXPECT_EQ(viewer.stretchShown().high, 150);
    EXPECT_EQ(shownGrey({3, 3}), 0);
    EXPECT_EQ(shownGrey({10, 10}), 255);

    viewer.setStretched(false);
    // With the stretch off the stored greys return, although the region is still set.
    EXPECT_EQ(shownGrey({3, 3}), 100);
    EXPECT_EQ(shownGrey({10, 10}), 150);
}

TEST_F(ViewerTools, DraggingARegionShowsItsFiguresLiveAndAClickLetsItGo) {
    loadChart();
    viewer.setZoom(2);
    // QRect built from two points includes both corners: 10 to 40 is 31 columns and 20 to 30 is 11
    // rows.
    const QRect region(QPoint(10, 20), QPoint(40, 30));
    // Shared by both drags. A failed ASSERT inside it leaves the lambda and not the test, so the
    // second drag is still tried.
    const auto expectRegion = [&] {
        EXPECT_EQ(viewer.region(), region);
        ASSERT_TRUE(viewer.histogram().isVisible());
        // The wanted figures are worked out afresh from the image, so the histogram must have
        // followed the region and not kept those of the whole frame.
        const FrameStats want = frameStats(viewer.image(), region);
        const FrameStats& got = viewer.histogram().stats();
        EXPECT_EQ(got.count, 31 * 11);
        EXPECT_EQ(got.bins, want.bins);
        EXPECT_DOUBLE_EQ(got.stdDev, want.stdDev);
        EXPECT_EQ(viewer.histogram().scope(), "область 31 × 11 от (10, 20)");
        EXPECT_TRUE(viewer.infoText().contains("область 31 × 11 от (10, 20)"));
    };
    // Zoom 2 doubles the frame coordinates, and the added 1 lands on the second view pixel of each
    // pair: 21 / 2 = 10 and 81 / 2 = 40.
    drag({2 * 10 + 1, 2 * 20 + 1}, {2 * 40 + 1, 2 * 30 + 1});
    expectRegion();
    // Dragging up and to the left must give the same rectangle with its corners put in order, not
    // one of negative size.
    drag({2 * 40, 2 * 30}, {2 * 10, 2 * 20});  // from the other corner
    expectRegion();

    // Blocks arriving into the region show in its figures.
    std::array<std::uint8_t, kBlockPixels> black{};
    viewer.paintBlock(20, black);
    // The figures may follow the block a little later, so the test polls until they match the
    // image.
    ASSERT_TRUE(test::waitUntil([&] {
        return viewer.histogram().stats().bins == frameStats(viewer.image(), region).bins;
    }));
    // Four rows of the region, 31 pixels each, are 124 pixels at black. It is a lower bound
    // because the chart may have dark pixels of its own in the region.
    EXPECT_GE(viewer.histogram().stats().atBlack(), 31 * 4);

    // A press and release at one point clears the region, and the histogram goes back to the whole
    // frame.
    drag({5, 5}, {5, 5});
    EXPECT_TRUE(viewer.region().isEmpty());
    EXPECT_EQ(viewer.histogram().scope(), "весь кадр, 752 × 288");
    EXPECT_EQ(viewer.histogram().stats().count, 752 * 288);
}

TEST_F(ViewerTools, HistogramLogScaleShowsARareLevel) {
    viewer.image().fill(0);
    viewer.image().setPixel(0, 0, 255);
    viewer.toggleHistogram();
    const HistogramView& histogram = viewer.histogram();
    // The bar height is in proportion to the count here, and 1 / 216576 of the full 150 is far
    // below one pixel.
    EXPECT_EQ(histogram.barHeight(255), 0) << "one pixel in 216576 is nothing on a linear scale";
    viewer.histogram().setLogScale(true);
    // On the log scale a single pixel gets a visible bar, while the fullest level keeps the full
    // height and an empty one stays at zero.
    EXPECT_GE(histogram.barHeight(255), 1);
    EXPECT_EQ(histogram.barHeight(0), 150);
    EXPECT_EQ(histogram.barHeight(128), 0);
    // 216575 of 216576 pixels is 99.9995 %, which two decimals round to 100,00, and the one white
    // pixel rounds to 0,00.
    EXPECT_TRUE(histogram.summary().contains(
        "у чёрного (0–15): 100,00 %   у белого (240–255): 0,00 %\nрезкость "))
        << histogram.summary().toStdString();
}

// The statistics are the picture's measures and the frame's judgement, as the service and the
// tool give them; comparing with a saved frame judges this one against it.
TEST_F(ViewerTools, JudgesTheFrameItHolds) {
    // The problems' meanings in the panel's language, as the program sets it up.
    messagesInPanelLanguage(true);
    // The language is set by a free function and would outlast this test, so the guard puts it
    // back on each way out, a failed ASSERT included.
    const auto english = qScopeGuard([] { messagesInPanelLanguage(false); });
    // Renders the scene with one fault and puts it into the viewer, replacing the picture before
    // it.
    const auto show = [this](camsim::PictureFault fault) {
        const camsim::Picture p = camsim::renderScene(camsim::CameraState{}, fault);
        for (int y = 0; y < kFrameHeight; ++y) {
            std::copy_n(p.begin() + y * kFrameWidth, kFrameWidth, viewer.image().scanLine(y));
        }
        viewer.refreshImage();
    };
    viewer.toggleHistogram();
    const auto* verdict = viewer.histogram().findChild<QLabel*>("HistogramVerdict");
    struct Case {
        camsim::PictureFault fault;
        const char* verdict;
    };
    // Only the start of each verdict is compared; for a fault that is its word and the beginning
    // of its meaning.
    for (const Case& c : {Case{camsim::PictureFault::none, "Оценка кадра: без замечаний"},
                          Case{camsim::PictureFault::covered, "Оценка кадра: flat — в кадре нет"},
                          Case{camsim::PictureFault::dark, "Оценка кадра: dark — кадр почти"},
                          Case{camsim::PictureFault::bright, "Оценка кадра: bright — "}}) {
        show(c.fault);
        SCOPED_TRACE(camsim::pictureFaultWord(c.fault));
        // The verdict is polled, because the label may still hold the one for the picture before.
        ASSERT_TRUE(test::waitUntil([&] { return verdict->text().startsWith(c.verdict); }))
            << verdict->text().toStdString();
        const PictureReport report = viewer.pictureReport();
        // Just the faultless scene may come without problems; the three others must each report at
        // least one.
        EXPECT_EQ(report.problems.empty(), c.fault == camsim::PictureFault::none);
        // The summary must show the contrast the report gives, to one decimal. The line break
        // after it makes sure the number ends there.
        EXPECT_TRUE(viewer.histogram().summary().contains(
            QStringLiteral("контраст %1\n").arg(panelDecimal(report.measures.contrast, 1))));
    }

    QTemporaryDir dir;
    show(camsim::PictureFault::none);
    ASSERT_TRUE(viewer.saveAs(dir.filePath("chart.bmp")));
    // The plain chart is on disk as B, and the moved scene now in the viewer is A.
    show(camsim::PictureFault::moved);
    const QPointer<TForm3> diff = viewer.compareWith(dir.filePath("chart.bmp"));
    ASSERT_TRUE(diff);
    // The similarity has to begin with "0,", so it is below one, and the $ makes "moved" the last
    // word of the line.
    EXPECT_TRUE(diff->infoText().contains(QRegularExpression(
        "\nA по B: сходство 0,\\d{3}  резкость A/B \\d,\\d\\d  изменение \\d+,\\d\\d — moved$")))
        << diff->infoText().toStdString();
    diff->close();
}

TEST_F(ViewerTools, FitToWindowShowsTheWholeFrameAndTheZoomLevel) {
    // Taken while the information line is still hidden, to measure below what showing it adds.
    const int plainHeight = viewer.height();
    viewer.setZoom(2);
    EXPECT_EQ(viewer.infoText(), "масштаб 200 %");
    auto* info = viewer.findChild<QLabel*>("ViewerInfo");
    EXPECT_TRUE(info->isVisible());
    // The window grows by just the height of the line, so the picture area keeps its 288 rows.
    EXPECT_EQ(viewer.height(), plainHeight + info->height())
        << "the line takes no room from the picture";
    EXPECT_EQ(area().height(), 288);

    // This window is much narrower for its height than the frame, so the width decides the scale,
    // and the expected percentage is worked out from the area's width.
    viewer.resize(400, 300);
    viewer.fitToWindow();
    QCoreApplication::processEvents();
    EXPECT_TRUE(viewer.fittedToWindow());
    EXPECT_LE(view().width(), area().width());
    EXPECT_LE(view().height(), area().height());
    EXPECT_FALSE(area().horizontalScrollBar()->isVisible());
    EXPECT_FALSE(area().verticalScrollBar()->isVisible());
    const int percent = static_cast<int>(std::lround(100.0 * area().width() / 752));
    EXPECT_EQ(viewer.infoText(), QStringLiteral("масштаб %1 % (по окну)").arg(percent));

    // It follows the window, and the aspect correction, until the next zoom.
    viewer.resize(900, 700);
    viewer.setAspectCorrected(true);
    QCoreApplication::processEvents();
    EXPECT_LE(view().height(), area().height());
    // Two pixels of slack for rounding the scaled size.
    EXPECT_NEAR(view().height(), area().height(), 2);
    viewer.setZoom(1);
    EXPECT_FALSE(viewer.fittedToWindow());
    // A chosen zoom ends the fitting but not the aspect correction, so zoom 1 still gives 576
    // rows.
    EXPECT_EQ(view().size(), QSize(752, 576));
}

TEST_F(ViewerTools, ProfileOfARowOrAColumnFollowsTheFrameAndClicks) {
    loadChart();
    viewer.showProfile(ProfileAxis::Row, 100);
    ProfileView& profile = viewer.profile();
    ASSERT_TRUE(profile.isVisible());
    // The levels are compared with lineProfile() on the same image, so this checks which line is
    // shown and that it is current.
    EXPECT_EQ(profile.levels(), lineProfile(viewer.image(), ProfileAxis::Row, 100));
    EXPECT_TRUE(profile.summary().startsWith("752 пикс.: мин ")) << profile.summary().toStdString();

    // At zoom 1 view and frame coordinates agree, so y = 200 is row 200; x does not matter while
    // the axis is a row.
    drag({30, 200}, {30, 200});  // a click picks the row under it
    EXPECT_EQ(profile.index(), 200);
    EXPECT_EQ(profile.levels(), lineProfile(viewer.image(), ProfileAxis::Row, 200));
    std::array<std::uint8_t, kBlockPixels> grey{};
    grey.fill(9);
    viewer.paintBlock(200, grey);
    // The block painted at row 200 covers that row across its full width, so the profile must turn
    // into 752 nines. Polled, since it may follow later.
    ASSERT_TRUE(test::waitUntil([&] { return profile.levels() == std::vector<int>(752, 9); }));

    // The operator picks a column in the profile window; a click then picks the column.
    auto* axis = profile.findChild<QComboBox*>("ProfileAxis");
    axis->setCurrentIndex(1);
    // setCurrentIndex() from code does not emit activated(), which Qt keeps for a choice by the
    // user, so the signal is sent by hand.
    emit axis->activated(1);
    EXPECT_EQ(profile.axis(), ProfileAxis::Column);
    drag({60, 10}, {60, 10});
    // The same kind of click now takes x and not y: 60, where the row axis would have given 10.
    EXPECT_EQ(profile.index(), 60);
    EXPECT_EQ(profile.levels(), lineProfile(viewer.image(), ProfileAxis::Column, 60));
    EXPECT_EQ(profile.levels().size(), 288u);
    // The last column, 751, is the upper end of the index for this axis.
    profile.findChild<QSpinBox*>("ProfileIndex")->setValue(751);
    EXPECT_EQ(profile.levels(), lineProfile(viewer.image(), ProfileAxis::Column, 751));

    // Its line shows over the picture while the profile does, in colour over the greys.
    const auto tinted = [this](QPoint p) {
        const QRgb c = view().grab(QRect(p, QSize(1, 1))).toImage().pixel(0, 0);
        return qRed(c) != qBlue(c);
    };
    EXPECT_TRUE(tinted({751, 100}));
    // The neighbouring column stays grey: the line is one pixel wide at this zoom and sits on its
    // own column.
    EXPECT_FALSE(tinted({750, 100}));
    profile.close();
    EXPECT_FALSE(tinted({751, 100}));
}

TEST_F(ViewerTools, OpensASavedFrameAndShowsTheDifferenceOfTwoFrames) {
    loadChart();
    QTemporaryDir dir;
    ASSERT_TRUE(viewer.saveAs(dir.filePath("a.bmp")));
    // Held by QPointer, which turns null when the window is destroyed; the end of the test relies
    // on that.
    const QPointer<TForm3> opened = viewer.openFrame(dir.filePath("a.bmp"));
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(opened->windowTitle(), "  a.bmp");
    EXPECT_EQ(opened->image(), viewer.image());

    const int a = viewer.image().pixelIndex(5, 5);
    // Moves the level by 100 towards the side that has room, so it cannot leave 0..255: 200
    // becomes 100 and 50 becomes 150.
    viewer.image().setPixel(5, 5, a >= 128 ? a - 100 : a + 100);
    viewer.image().setPixel(6, 5, 255 - viewer.image().pixelIndex(6, 5));
    // The pixel now holds 255 less its old value, so the two differ by |255 − 2 × new|: 200
    // becomes 55, and 255 − 110 = 145. As 255 is odd, this is at least 1.
    const int changed = std::abs(255 - 2 * viewer.image().pixelIndex(6, 5));
    // The difference window takes the name of A from this title, without its leading spaces.
    viewer.setWindowTitle("  Nocta_A0_2.BMP");
    const QPointer<TForm3> diff = viewer.compareWith(dir.filePath("a.bmp"));
    ASSERT_TRUE(diff);
    EXPECT_EQ(diff->windowTitle(), "  Разность: Nocta_A0_2.BMP − a.bmp");
    EXPECT_EQ(diff->image().pixelIndex(5, 5), 100);
    EXPECT_EQ(diff->image().pixelIndex(6, 5), changed);
    // A pixel left alone gives 0, so the picture holds plain distances with no offset added.
    EXPECT_EQ(diff->image().pixelIndex(7, 5), 0);
    EXPECT_TRUE(diff->infoText().startsWith("A − B: среднее "));
    EXPECT_TRUE(
        diff->infoText().contains(QStringLiteral("различаются %1 пикс.").arg(changed ? 2 : 1)))
        << diff->infoText().toStdString();
    // Two pixels apart: the same picture, as a frozen camera sends.
    EXPECT_TRUE(diff->infoText().endsWith(
        "A по B: сходство 1,000  резкость A/B 1,00  изменение 0,00 — frozen"))
        << diff->infoText().toStdString();

    // A frame of another size, or no picture at all: said, and no window.
    QImage small = makeGreyFrame(QSize(10, 10));
    ASSERT_TRUE(small.save(dir.filePath("small.png")));
    QFile notes(dir.filePath("notes.bmp"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a picture");
    notes.close();
    // Has to be running before the two calls below, since each brings up an error box that waits
    // for an answer.
    BoxAnswerer answers;
    // 10 by 10 against 752 by 288: the result is null and the box names both sizes.
    EXPECT_EQ(viewer.compareWith(dir.filePath("small.png")), nullptr);
    EXPECT_EQ(viewer.openFrame(dir.filePath("notes.bmp")), nullptr);
    ASSERT_EQ(answers.texts.size(), 2u);
    EXPECT_EQ(answers.texts[0], "Кадры разного размера: 752 × 288 и 10 × 10");
    EXPECT_EQ(answers.texts[1], "Не могу открыть кадр " + dir.filePath("notes.bmp"));

    // A viewer of its own is freed when it is closed; the program's viewer is not.
    opened->close();
    diff->close();
    // Closing only schedules the deletion. Deferred deletes are sent here explicitly, so that the
    // pointers can be checked without going back to an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(opened.isNull());
    EXPECT_TRUE(diff.isNull());
}

// Qt's warnings while it lives, kept for the test to look at.
class WarningCatcher {
public:
    WarningCatcher() {
        // Set before the handler is installed, because the handler writes through this pointer
        // from the first message on.
        caught_ = &texts;
        previous_ = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                caught_->push_back(text);
                if (previous_ != nullptr) {
                    previous_(type, context, text);
                }
            });
    }
    ~WarningCatcher() {
        // The old handler goes back first; with the order turned round, a message in between would
        // be written through a null pointer.
        qInstallMessageHandler(previous_);
        caught_ = nullptr;
    }
    // The static pointer refers to the list of one object, and a copy's destructor would take the
    // handler away while the first still lives.
    WarningCatcher(const WarningCatcher&) = delete;
    WarningCatcher& operator=(const WarningCatcher&) = delete;
    QStringList texts;

private:
    // Static, so one catcher can be active at a time.
    static inline QStringList* caught_ = nullptr;
    static inline QtMessageHandler previous_ = nullptr;
};

// A viewer opened from a file or showing a difference answers its own keys, and only it: the
// viewer it came from has the same keys, and the two must not meet as ambiguous shortcuts.
TEST_F(ViewerTools, EveryShortcutWorksInAViewerOpenedEitherWay) {
    loadChart();
    QTemporaryDir dir;
    const QString saved = dir.filePath("a.bmp");
    ASSERT_TRUE(viewer.saveAs(saved));
    // The two ways a second viewer comes into being; each goes through the full list of keys.
    struct Way {
        const char* name;
        std::function<TForm3*()> open;
    };
    const Way ways[] = {
        {"Открыть кадр…", [&] { return viewer.openFrame(saved); }},
        {"Сравнить с…", [&] { return viewer.compareWith(saved); }},
    };
    // The file dialog Ctrl+O brings up: whose it is, then it is cancelled.
    QWidget* dialogOwner = nullptr;
    // Runs from a timer so that it can reach the dialog even while the dialog holds a modal loop.
    QTimer dialogHand;
    QObject::connect(&dialogHand, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            dialogOwner = dialog->parentWidget();
            dialog->reject();
        }
    });
    dialogHand.start(20);
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Asked of the new viewer after the key. Each key gets a fresh viewer, so a condition such
        // as zoom 2 means one step from the start.
        std::function<bool(TForm3&)> done;
    };
    const Key keys[] = {
        {Qt::Key_H, Qt::NoModifier, [](TForm3& v) { return v.histogram().isVisible(); }},
        {Qt::Key_C, Qt::NoModifier, [](TForm3& v) { return v.stretched(); }},
        {Qt::Key_Plus, Qt::NoModifier, [](TForm3& v) { return v.zoom() == 2; }},
        {Qt::Key_F, Qt::NoModifier, [](TForm3& v) { return v.fittedToWindow(); }},
        {Qt::Key_A, Qt::NoModifier, [](TForm3& v) { return v.aspectCorrected(); }},
        {Qt::Key_P, Qt::NoModifier, [](TForm3& v) { return v.profile().isVisible(); }},
        {Qt::Key_O, Qt::ControlModifier,
         [&](TForm3& v) { return test::waitUntil([&] { return dialogOwner == &v; }, 2000); }},
    };
    viewer.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer));
    WarningCatcher warnings;
    for (const Way& way : ways) {
        for (const Key& key : keys) {
            SCOPED_TRACE(std::string(way.name) + " " +
                         QKeySequence(key.key | key.modifiers).toString().toStdString());
            // Cleared each round: a new viewer may get the address of a deleted one, and an old
            // value would then pass for an answer.
            dialogOwner = nullptr;
            const QPointer<TForm3> opened = way.open();
            ASSERT_TRUE(opened);
            opened->activateWindow();
            // The application's own idea of the active window, which its shortcuts go by.
            ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == opened; }));
            QTest::keyClick(opened, key.key, key.modifiers);
            EXPECT_TRUE(key.done(*opened));
            opened->setAspectCorrected(false);  // remembered: the next viewer starts without
            // Deleted at once, not closed, so the next round again has two viewers with the same
            // shortcuts and no third.
            delete opened;
        }
    }
    // Had the first viewer answered as well, its zoom, histogram or stretch would have moved from
    // the starting state.
    EXPECT_EQ(viewer.zoom(), 1) << "the viewer they came from took none of their keys";
    EXPECT_FALSE(viewer.histogram().isVisible());
    EXPECT_FALSE(viewer.stretched());
    EXPECT_EQ(warnings.texts.filter(QStringLiteral("Ambiguous")).join('\n').toStdString(), "");
}

// A frame file cut short opens with a word on how many rows it held, and is not compared.
TEST_F(ViewerTools, AFrameFileCutShortIsSaidWithItsRows) {
    loadChart();
    const QByteArray whole = encodeGreyBmp(viewer.image());
    QTemporaryDir dir;
    QFile cut(dir.filePath("cut.bmp"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // 1078 bytes come before the pixels: 14 + 40 of headers and 256 palette entries of 4 bytes.
    // Then come 100 whole rows and 10 bytes of the next, and that broken row is not counted.
    cut.write(whole.left(1078 + 100 * kFrameWidth + 10));
    cut.close();
    BoxAnswerer answers;
    const QPointer<TForm3> opened = viewer.openFrame(cut.fileName());
    ASSERT_TRUE(opened);
    // The warning is shown although the frame does open, so one box is answered here.
    EXPECT_EQ(answers.texts, std::vector<QString>{"Файл кадра обрезан: " + cut.fileName()});
    EXPECT_EQ(opened->infoText(), "файл обрезан: строк в файле 100 из 288");
    EXPECT_EQ(opened->image().pixelIndex(0, 0), 0);
    // The file holds the picture from the bottom up, so the 100 rows present are 188 to 287; row
    // 287 is there and row 0 is left black.
    EXPECT_EQ(opened->image().pixelIndex(0, 287), viewer.image().pixelIndex(0, 287));
    // Comparing is stricter than opening: the same file gives no window and a second box.
    EXPECT_EQ(viewer.compareWith(cut.fileName()), nullptr);
    ASSERT_EQ(answers.texts.size(), 2u);
    EXPECT_EQ(answers.texts[1], "Не могу сравнить с кадром " + cut.fileName());
    delete opened;
}

}  // namespace
}  // namespace nocta
