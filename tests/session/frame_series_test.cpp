// When a series' frames start: from the start of one to the start of the next, a late frame
// followed at once, and the count or the stop ending it.
#include "session/frame_series.h"

#include <gtest/gtest.h>

namespace nocta {
namespace {

TEST(FrameSeries, FramesStartAnIntervalApartAndALateOneIsFollowedAtOnce) {
    FrameSeries series(SeriesPlan{2000, 3});
    EXPECT_EQ(series.msToNext(500), 0) << "the first frame is due at once";
    EXPECT_EQ(series.start(500), 1);
    EXPECT_EQ(series.msToNext(1700), 800) << "counted from the frame's start, not its end";
    EXPECT_EQ(series.start(2500), 2);
    EXPECT_EQ(series.msToNext(7000), 0) << "a frame longer than the interval";
    EXPECT_TRUE(series.more());
    EXPECT_EQ(series.start(7000), 3);
    EXPECT_FALSE(series.more());
}

TEST(FrameSeries, CountZeroRunsUntilStopped) {
    FrameSeries series(SeriesPlan{0, 0});
    for (int n = 1; n <= 1000; ++n) {
        ASSERT_TRUE(series.more());
        ASSERT_EQ(series.start(n), n);
    }
    series.stop();
    EXPECT_FALSE(series.more());
    EXPECT_TRUE(series.stopped());
}

}  // namespace
}  // namespace nocta
