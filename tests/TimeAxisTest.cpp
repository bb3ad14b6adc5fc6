/*
 * Checks the step, positions and labels of a time axis's ticks against a table of spans, then two
 * cases without a table: a span of zero or less, and the rounding of clock labels. Each table row
 * goes through the same test body, which compares the first labels, their seconds and the last
 * label.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/TimeAxis.h"

namespace {

struct TickCase {
    double span;
    int maxTicks;
    double step;
    std::vector<std::string> firstLabels;
    std::string lastLabel;
};

class TimeTicksTest : public ::testing::TestWithParam<TickCase> {};

TEST_P(TimeTicksTest, RoundStepsAndReadableLabels) {
    const TickCase& c = GetParam();
    EXPECT_DOUBLE_EQ(TimeTickStep(c.span, c.maxTicks), c.step);
    const std::vector<TimeTick> ticks = TimeTicks(c.span, c.maxTicks);
    ASSERT_GE(ticks.size(), c.firstLabels.size());
    EXPECT_LE(static_cast<int>(ticks.size()), c.maxTicks);
    // The factor allows for rounding where the last tick falls on the span's end, as 8 steps of
    // 0.05 do for 0.4.
    EXPECT_LE(ticks.back().seconds, c.span * (1 + 1e-9));
    for (std::size_t i = 0; i < c.firstLabels.size(); ++i) {
        EXPECT_EQ(ticks[i].label, c.firstLabels[i]);
        EXPECT_DOUBLE_EQ(ticks[i].seconds, i * c.step);
    }
    EXPECT_EQ(ticks.back().label, c.lastLabel);
}

// A span of 205.4 takes steps of 15, giving 14 ticks up to 195 (03:15); steps of 10 would need 21,
// over the 16 allowed.
INSTANTIATE_TEST_SUITE_P(
    Spans, TimeTicksTest,
    ::testing::Values(TickCase{0.4, 16, 0.05, {"0.00", "0.05", "0.10"}, "0.40"},
                      TickCase{0.95, 16, 0.1, {"0.0", "0.1"}, "0.9"},
                      TickCase{30.0, 16, 2.0, {"0", "2", "4"}, "30"},
                      TickCase{59.0, 16, 5.0, {"0", "5"}, "55"},
                      TickCase{205.4, 16, 15.0, {"00:00", "00:15", "00:30"}, "03:15"},
                      TickCase{600.0, 16, 60.0, {"00:00", "01:00"}, "10:00"},
                      TickCase{600.0, 4, 300.0, {"00:00", "05:00"}, "10:00"},
                      TickCase{36000.0, 16, 3600.0, {"00:00", "60:00"}, "600:00"}));

TEST(TimeTicksTest, NoTicksForAnEmptySpan) {
    EXPECT_TRUE(TimeTicks(0.0, 10).empty());
    EXPECT_TRUE(TimeTicks(-1.0, 10).empty());
}

TEST(TimeTicksTest, ClockRoundsToWholeSeconds) {
    EXPECT_EQ(FormatClock(0.0), "00:00");
    // Rounding comes before the split into minutes, so 59.6 never reads 00:60.
    EXPECT_EQ(FormatClock(59.6), "01:00");
    EXPECT_EQ(FormatClock(605.0), "10:05");
}

}  // namespace
