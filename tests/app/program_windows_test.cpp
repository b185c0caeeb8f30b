// Where the program's windows go, on the screen the test runs on: the test platform's 800 x 600
// and virtual screens of 1366 x 768 and 1280 x 720 (see CMakeLists.txt).
#include "app/program_windows.h"
#include "link/fake_port_driver.h"
#include "panels/histogram_view.h"
#include "panels/profile_view.h"
#include "support/app_fixture.h"
#include "traffic/traffic_log.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace nocta {
namespace {

TEST(ProgramWindows, LieOnTheScreenAndLeaveTheDownloadButtonFree) {
    test::FakePort port;
    test::AppFixture app;
    TrafficLog log;
    app.start(
        [&port](const PortNameSource&) { return std::make_unique<TSerialLink>(port.driver()); },
        &log);
    NoctaWindows& w = app.windows();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    SCOPED_TRACE(std::to_string(screen.width()) + " x " + std::to_string(screen.height()));
    const auto windows = app.showEveryWindow();
    for (const auto& [name, window] : windows) {
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(screen.contains(frame)) << name << " at " << frame.x() << "," << frame.y()
                                            << " " << frame.width() << " x " << frame.height();
    }
    // The positions the windows were given stay where they fit.
    if (screen.contains(QRect(QPoint(641, 95), app.main().frameGeometry().size()))) {
        EXPECT_EQ(app.main().frameGeometry().topLeft(), QPoint(641, 95));
    }
    // The viewer, brought to the front by a download, leaves its button free to stop it.
    const auto* button = app.main().findChild<QPushButton*>("Button5");
    const QRect download(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_FALSE(w.form3->frameGeometry().intersects(download));
    // The histogram opens beside the viewer where the screen has room for both.
    const QRect viewer = w.form3->frameGeometry();
    const QRect histogram = w.form3->histogram().frameGeometry();
    if (screen.width() >= viewer.width() + histogram.width() + 4) {
        EXPECT_FALSE(histogram.intersects(viewer))
            << "histogram at " << histogram.x() << "," << histogram.y() << " " << histogram.width()
            << " x " << histogram.height();
    }
}

}  // namespace
}  // namespace nocta
