/*
 * Checks the geometry of the song picture and the reduction of timed hints to one strength per
 * pixel column. The tests build a layout from a picture size and a duration, then either query its
 * time mapping and lanes directly or pass it with parallel series of times and values to the
 * reduction. Results are indexed from the plot's left edge, not the picture's.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plot/HintColumns.h"

namespace {

TEST(HintColumnsTest, StrongestHintWinsItsColumn) {
    // A 10-minute song: each pixel column spans about 0.4 s.
    const PlotLayout layout = ComputePlotLayout(1600, 600, 600.0);
    // Times and values pair up by index: 700 and -1 lie outside the song, NAN is no time, and 5.0
    // carries a NaN value, so four pairs must vanish.
    const std::vector<float> times{100.0f, 100.01f, 100.02f, 300.0f, 600.0f,
                                   700.0f, NAN,     5.0f,    -1.0f};
    const std::vector<float> values{0.3f, 0.9f, 0.5f, 1.7f, 0.0f, 1.0f, 1.0f, NAN, 1.0f};
    const std::vector<float> strongest = StrongestHintPerColumn(times, values, layout);
    ASSERT_EQ(strongest.size(), static_cast<std::size_t>(layout.plotWidth));

    const auto at = [&](float t) { return strongest[layout.TimeToColumn(t) - layout.plotLeft]; };
    EXPECT_FLOAT_EQ(at(100.0f), 0.9f);
    EXPECT_FLOAT_EQ(at(300.0f), 1.0f) << "strength clamps to 1";
    EXPECT_FLOAT_EQ(strongest.back(), 0.0f) << "a hint at the song's end lands in the last column";
    int marked = 0;
    for (const float s : strongest) {
        // Zero counts as marked, since the hint at 600 s has strength 0; an empty column must
        // therefore hold something that fails this comparison.
        marked += s >= 0.0f ? 1 : 0;
    }
    EXPECT_EQ(marked, 3) << "out-of-span times and NaN values are left out";
}

TEST(HintColumnsTest, LongerSeriesIsCutToTheShorter) {
    const PlotLayout layout = ComputePlotLayout(1600, 600, 10.0);
    // Only the pair (1.0, 0.5) is complete, so one column is marked.
    const std::vector<float> strongest = StrongestHintPerColumn({1.0f, 2.0f, 3.0f}, {0.5f}, layout);
    int marked = 0;
    for (const float s : strongest) {
        marked += s >= 0.0f ? 1 : 0;
    }
    EXPECT_EQ(marked, 1);
}

TEST(PlotLayoutTest, TimeMapsOntoThePlotColumns) {
    const struct {
        double duration;
        double expectedSpan;
    } cases[] = {{200.0, 200.0}, {0.3, 0.3}, {0.0, 1.0}, {-5.0, 1.0}, {NAN, 1.0}};
    for (const auto& c : cases) {
        const PlotLayout layout = ComputePlotLayout(1600, 600, c.duration);
        EXPECT_DOUBLE_EQ(layout.spanSeconds, c.expectedSpan);
        EXPECT_DOUBLE_EQ(layout.TimeToX(0.0), layout.plotLeft);
        EXPECT_DOUBLE_EQ(layout.TimeToX(layout.spanSeconds), layout.PlotRight());
        EXPECT_EQ(layout.TimeToColumn(0.0), layout.plotLeft);
        // The right edge is exclusive: the song's end maps to x = PlotRight() but to the column
        // before it.
        EXPECT_EQ(layout.TimeToColumn(layout.spanSeconds), layout.PlotRight() - 1);
        EXPECT_EQ(layout.TimeToColumn(layout.spanSeconds / 2),
                  layout.plotLeft + layout.plotWidth / 2);
    }
}

TEST(PlotLayoutTest, LanesStackInsideThePicture) {
    for (const int height : {300, 600, 1200}) {
        const PlotLayout layout = ComputePlotLayout(1600, height, 60.0);
        // Listed from top to bottom; the loop compares neighbours, so the order matters.
        const PlotLane* lanes[] = {&layout.title,    &layout.waveform,   &layout.loudness,
                                   &layout.cutHints, &layout.flashHints, &layout.timeAxis};
        for (std::size_t i = 1; i < std::size(lanes); ++i) {
            EXPECT_GE(lanes[i]->top, lanes[i - 1]->Bottom()) << "height " << height;
            EXPECT_GT(lanes[i]->height, 0) << "height " << height;
        }
        EXPECT_LE(layout.timeAxis.Bottom(), height);
        EXPECT_GE(layout.timeAxis.height, 30);
    }
}

}  // namespace
