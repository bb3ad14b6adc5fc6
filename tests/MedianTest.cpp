/*
 * Checks that Median returns the element at index size / 2 of a sorted copy, or 0 for an empty
 * series, and leaves its input as it was. A table drives the ordinary series, and a separate test
 * mixes in NaNs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "music/Median.h"

namespace {

struct MedianCase {
    std::string name;
    FloatSeries x;
    float median;
};

class MedianCases : public ::testing::TestWithParam<MedianCase> {};

TEST_P(MedianCases, IsTheElementAtHalfTheSizeOfTheSortedCopy) {
    const MedianCase& c = GetParam();
    const FloatSeries before = c.x;
    EXPECT_EQ(Median(c.x), c.median);
    EXPECT_EQ(c.x, before);  // the input is not sorted in place
}

// For {4, 1, 3, 2} the sorted copy is 1, 2, 3, 4 and index 4 / 2 = 2 gives 3; the two middle
// values are not averaged.
INSTANTIATE_TEST_SUITE_P(
    Series, MedianCases,
    ::testing::Values(MedianCase{"Single", {5.0f}, 5.0f},
                      MedianCase{"Odd", {3.0f, 1.0f, 2.0f}, 2.0f},
                      MedianCase{"EvenTakesTheUpperMiddle", {4.0f, 1.0f, 3.0f, 2.0f}, 3.0f},
                      MedianCase{"Sorted", {1.0f, 2.0f, 3.0f, 4.0f}, 3.0f},
                      MedianCase{"Repeated", {-379.0f, -379.0f, 0.0f, -10.0f, -379.0f}, -379.0f},
                      MedianCase{"Empty", {}, 0.0f}),
    [](const auto& info) { return info.param.name; });

// NaN compares false with everything, which breaks the ordering std::sort relies on unless the
// comparison places it explicitly. Here 34 of the 100 values are NaN and sort to the front, so
// index 50 falls among the numbers 0 to 16.
TEST(Median, NaNsSortFirstWithoutUpsettingTheSort) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    FloatSeries x(100);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = (i % 3 == 0) ? nan : float(i % 17);
    const float median = Median(x);
    EXPECT_FALSE(std::isnan(median));
    EXPECT_GE(median, 0.0f);
    EXPECT_LE(median, 16.0f);
}

}  // namespace
