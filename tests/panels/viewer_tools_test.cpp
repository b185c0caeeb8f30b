// The viewer's tools: value under the mouse, zoom, histogram, saving; and its look at start.
#include "camsim/test_chart.h"
#include "capture/bmp_file.h"
#include "panels/frame_view.h"
#include "panels/frame_viewer.h"
#include "panels/histogram_view.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace nocta {
namespace {

class ViewerTools : public ::testing::Test {
protected:
    void SetUp() override {
        viewer.show();
        QCoreApplication::processEvents();
    }
    FrameView& view() { return *viewer.findChild<FrameView*>("Image1"); }
    QScrollArea& area() { return *viewer.findChild<QScrollArea*>("ImageArea"); }
    void moveTo(QPoint p) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), view().mapToGlobal(QPointF(p)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view(), &move);
    }
    void ctrlWheel(int notches) {
        QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area().viewport(), &wheel);
    }
    // The test chart of the virtual camera in the viewer's image.
    camsim::Picture loadChart() {
        const camsim::Picture chart = camsim::renderChart(camsim::CameraState{});
        for (int y = 0; y < kFrameHeight; ++y) {
            std::copy_n(chart.begin() + y * kFrameWidth, kFrameWidth, viewer.image().scanLine(y));
        }
        viewer.refreshImage();
        return chart;
    }

    TForm3 viewer;
};

TEST_F(ViewerTools, LooksAsBeforeAtStart) {
    EXPECT_EQ(viewer.size(), QSize(765, 300));
    EXPECT_EQ(area().geometry(), QRect(6, 8, 752, 288));
    EXPECT_EQ(view().geometry(), QRect(0, 0, 752, 288));
    EXPECT_FALSE(area().horizontalScrollBar()->isVisible());
    EXPECT_FALSE(area().verticalScrollBar()->isVisible());
    EXPECT_TRUE(viewer.probeText().isEmpty());
    EXPECT_FALSE(viewer.histogram().isVisible());
}

TEST_F(ViewerTools, ShowsPositionAndGreyUnderTheMouseAtAnyZoom) {
    viewer.image().setPixel(10, 20, 77);
    moveTo({10, 20});
    EXPECT_EQ(viewer.probeText(), "x 10  y 20  grey 77");
    viewer.setZoom(4);
    moveTo({4 * 10 + 3, 4 * 20 + 1});
    EXPECT_EQ(viewer.probeText(), "x 10  y 20  grey 77");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view(), &leave);
    EXPECT_TRUE(viewer.probeText().isEmpty());
}

TEST_F(ViewerTools, ZoomsFromOneToEightByRepeatingPixelsWithScrollBars) {
    viewer.image().setPixel(100, 50, 255);
    viewer.image().setPixel(101, 50, 0);
    ctrlWheel(1);
    EXPECT_EQ(viewer.zoom(), 2);
    EXPECT_EQ(view().size(), QSize(2 * 752, 2 * 288));
    QCoreApplication::processEvents();
    EXPECT_TRUE(area().horizontalScrollBar()->isVisible());
    const QImage shown = view().grab(QRect(200, 100, 4, 2)).toImage();
    EXPECT_EQ(qGray(shown.pixel(0, 0)), 255);
    EXPECT_EQ(qGray(shown.pixel(1, 1)), 255);
    EXPECT_EQ(qGray(shown.pixel(2, 0)), 0);
    EXPECT_EQ(qGray(shown.pixel(3, 1)), 0);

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
    ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer));
    QTest::keyClick(&viewer, Qt::Key_Plus);
    QTest::keyClick(&viewer, Qt::Key_Plus);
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
    const auto [lo, hi] = std::minmax_element(chart.begin(), chart.end());
    EXPECT_EQ(stats.min, *lo);
    EXPECT_EQ(stats.max, *hi);
    const double mean = std::accumulate(chart.begin(), chart.end(), 0.0) / chart.size();
    EXPECT_DOUBLE_EQ(stats.mean, mean);
    for (int g : {0, int{*lo}, 128, int{*hi}, 255}) {
        EXPECT_EQ(stats.bins[g], std::count(chart.begin(), chart.end(), g)) << g;
    }
    EXPECT_EQ(std::accumulate(stats.bins.begin(), stats.bins.end(), 0), 752 * 288);
    EXPECT_EQ(viewer.histogram().findChild<QLabel*>("HistogramSummary")->text(),
              QStringLiteral("min %1  max %2  mean %3").arg(*lo).arg(*hi).arg(mean, 0, 'f', 1));
    viewer.toggleHistogram();
    EXPECT_FALSE(viewer.histogram().isVisible());
}

TEST_F(ViewerTools, SavesPngEqualToTheImageAndBmpAsTheFrameFiles) {
    loadChart();
    QTemporaryDir dir;
    ASSERT_TRUE(viewer.saveAs(dir.filePath("frame.png")));
    const QImage png(dir.filePath("frame.png"));
    ASSERT_EQ(png.size(), viewer.image().size());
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
    EXPECT_EQ(bmp.readAll(), encodeGreyBmp(viewer.image()));

    // A name with another extension, or none, is saved as PNG under name + ".png".
    ASSERT_TRUE(viewer.saveAs(dir.filePath("copy")));
    EXPECT_FALSE(QImage(dir.filePath("copy.png")).isNull());
}

}  // namespace
}  // namespace nocta
