/*
 * Checks how an envelope is turned into hints, each a time in seconds and a strength relative to
 * the strongest. Synthetic bumps with known places and heights go through ExtractHints, and the
 * last test rebuilds the whole path from a plain smoothing, two runs of PickPeaks and
 * NormaliseToMax and demands identical floats. NormaliseToMax also has its own cases, because its
 * rounding decides whether the strongest hint is exactly 1 or the float just below. Bad input is
 * reported without stopping the call, so an AssertLog is set up first and its messages are
 * compared in order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "AssertLog.h"
#include "PlainSmoothing.h"
#include "music/ExtractHints.h"
#include "music/NormaliseToMax.h"
#include "music/PickPeaks.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatEq;
using ::testing::IsEmpty;

constexpr float kRate = 100.0f;
const float kJustBelowOne = std::nextafter(1.0f, 0.0f);  // 1 - 2^-24

// An envelope of n values with smooth bumps (Gaussian, width a few samples) of the given
// heights at the given indices; smoothing leaves their peaks where they are.
FloatSeries Bumps(std::size_t n, const std::vector<std::pair<int, float>>& bumps) {
    FloatSeries env(n, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        double v = 0.0;
        for (const auto& [at, height] : bumps) {
            const double d = (double(i) - at) / 4.0;
            v += height * std::exp(-0.5 * d * d);
        }
        env[i] = static_cast<float>(v);
    }
    return env;
}

// Tiny bumps whose values are mostly denormal floats.
FloatSeries SeriesOfDenormals() {
    FloatSeries env = Bumps(400, {{100, 1.0f}, {250, 0.5f}});
    for (float& v : env) v *= std::numeric_limits<float>::denorm_min() * 1000;
    return env;
}

// Scaling by a rounded reciprocal can leave the largest value one float short of 1, so both
// results are accepted wherever the strongest hint is tested.
bool IsStrongest(float v) { return v == 1.0f || v == kJustBelowOne; }

TEST(ExtractHints, PeakAtIndex150IsAt1Point5Seconds) {
    FloatSeries time, value;
    ExtractHints(Bumps(300, {{150, 0.25f}}), kRate, time, value);
    EXPECT_THAT(time, ElementsAre(1.5f));
    ASSERT_EQ(value.size(), 1u);
    EXPECT_TRUE(IsStrongest(value[0])) << value[0];
}

// The bumps have the same width, so smoothing lowers them by the same factor and the ratios
// survive: 0.05 / 0.5 = 0.1 and 0.25 / 0.5 = 0.5.
TEST(ExtractHints, StrengthsAreRelativeToTheHighestPeak) {
    FloatSeries time, value;
    ExtractHints(Bumps(400, {{100, 0.5f}, {200, 0.05f}, {300, 0.25f}}), kRate, time, value);
    EXPECT_THAT(time, ElementsAre(1.0f, 2.0f, 3.0f));
    ASSERT_EQ(value.size(), 3u);
    EXPECT_TRUE(IsStrongest(value[0])) << value[0];
    EXPECT_NEAR(value[1], 0.1, 1e-5);
    EXPECT_NEAR(value[2], 0.5, 1e-5);
}

// The bumps are 12 samples or 0.12 s apart, less than the gap of 0.2 s. The tail of the lower one
// can pull the summit a little, so the time may be off by one sample.
TEST(ExtractHints, PeakWithinTheGapOfAHigherOneIsDropped) {
    FloatSeries time, value;
    ExtractHints(Bumps(400, {{100, 0.5f}, {112, 1.0f}}), kRate, time, value);
    ASSERT_EQ(time.size(), 1u);
    EXPECT_NEAR(time[0], 1.12, 0.015);
}

TEST(ExtractHints, TimesUseTheEnvelopeRate) {
    const float rate = 22050.0f / 221;
    FloatSeries time, value;
    ExtractHints(Bumps(300, {{150, 0.25f}}), rate, time, value);
    // The division is done in double and rounded once to float, which the exact comparison
    // requires; 150 samples at about 99.77 Hz are about 1.503 s.
    EXPECT_THAT(time, ElementsAre(static_cast<float>(150.0 / double(rate))));
}

TEST(ExtractHints, HintsOfARealisticEnvelopeAreOrderedAndInRange) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(0.0f, 0.02f);
    FloatSeries env(3000);
    for (std::size_t i = 0; i < env.size(); ++i) {
        // Spikes of 0.3 every 47 samples, 0.47 s, are further apart than the gap and stand well
        // above noise of at most 0.02.
        env[i] = noise(rng) + (i % 47 == 0 ? 0.3f : 0.0f);
    }
    FloatSeries time, value;
    ExtractHints(env, kRate, time, value);
    ASSERT_EQ(time.size(), value.size());
    ASSERT_GT(time.size(), 10u);
    float strongest = 0.0f;
    for (std::size_t k = 0; k < time.size(); ++k) {
        if (k > 0) {
            EXPECT_LT(time[k - 1], time[k]);
        }
        EXPECT_GT(value[k], 0.0f);
        EXPECT_LE(value[k], 1.0f);
        strongest = std::max(strongest, value[k]);
    }
    EXPECT_TRUE(IsStrongest(strongest));
}

// An envelope that yields no hints, with the reports expected from the call in their order.
struct NoHintCase {
    std::string name;
    FloatSeries env;
    std::vector<std::string> messages;
};

class ExtractHintsWithoutPeaks : public ::testing::TestWithParam<NoHintCase> {};

TEST_P(ExtractHintsWithoutPeaks, GiveNoHints) {
    const NoHintCase& c = GetParam();
    tavlotest::AssertLog log;
    FloatSeries time, value;
    ExtractHints(c.env, kRate, time, value);
    EXPECT_THAT(time, IsEmpty());
    EXPECT_THAT(value, IsEmpty());
    EXPECT_THAT(log.Messages(), ElementsAreArray(c.messages));
}

// These are the two reports NormaliseToMax makes for an empty series, as its own case "Empty"
// shows. They appear whenever no peak was found, since normalising still runs on the empty list of
// strengths.
const std::vector<std::string> kNoHintReports = {"ASSERT FAILED: (x.size() > 0)",
                                                 "ASSERT FAILED: (len > 0)"};

// The empty envelope causes two more reports ahead of the usual pair, from steps that run before
// the normalising.
INSTANTIATE_TEST_SUITE_P(
    Envelopes, ExtractHintsWithoutPeaks,
    ::testing::Values(NoHintCase{"Empty",
                                 {},
                                 {"ASSERT FAILED: (len > 0)", "ASSERT FAILED: (len > 0)",
                                  "ASSERT FAILED: (x.size() > 0)", "ASSERT FAILED: (len > 0)"}},
                      NoHintCase{"OneValue", {1.0f}, kNoHintReports},
                      NoHintCase{"TwoValues", {1.0f, 2.0f}, kNoHintReports},
                      NoHintCase{"AllZero", FloatSeries(1000, 0.0f), kNoHintReports}),
    [](const auto& info) { return info.param.name; });

TEST(ExtractHints, ExtremeEnvelopesGiveFiniteHints) {
    const FloatSeries envelopes[] = {
        Bumps(400, {{100, 1e-30f}, {250, 5e-31f}}),
        Bumps(400, {{100, 1e30f}, {250, 5e29f}}),
        SeriesOfDenormals(),
    };
    for (const FloatSeries& env : envelopes) {
        FloatSeries time, value;
        ExtractHints(env, kRate, time, value);
        for (const float v : value) {
            EXPECT_TRUE(std::isfinite(v));
            // Zero is allowed here, unlike in the realistic case, because a denormal height can
            // round to nothing.
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
        for (const float t : time) EXPECT_TRUE(std::isfinite(t));
    }
}

// New hints go behind the old ones, and normalising then covers the whole value list: the old 4
// becomes 1 and the bump of height 1 becomes about 0.25. Times are not rescaled. The third report
// comes from the outputs starting with different lengths, 2 and 1.
TEST(ExtractHints, NonEmptyOutputsAreReportedAndAppendedTo) {
    tavlotest::AssertLog log;
    FloatSeries time{0.1f, 0.2f}, value{4.0f};
    ExtractHints(Bumps(300, {{150, 1.0f}}), kRate, time, value);
    EXPECT_THAT(time, ElementsAre(0.1f, 0.2f, 1.5f));
    ASSERT_EQ(value.size(), 2u);
    EXPECT_EQ(value[0], 1.0f);                  // the old value is now the strongest
    EXPECT_NEAR(value[1], 0.25f * 1.0f, 0.01);  // the bump's height relative to it
    EXPECT_THAT(log.Messages(),
                ElementsAre("ASSERT FAILED: (hintTime.size() == 0)",
                            "ASSERT FAILED: (hintValue.size() == 0)",
                            "ASSERT FAILED: (hintTime.size() == hintValue.size())"));
}

struct NormaliseCase {
    std::string name;
    FloatSeries x;
    FloatSeries expected;
    std::vector<std::string> messages;
};

class NormaliseToMaxCases : public ::testing::TestWithParam<NormaliseCase> {};

// The series is rescaled in place, so each case works on a copy. FloatEq allows a few units in the
// last place for the rounding of the scale.
TEST_P(NormaliseToMaxCases, RescaleByTheLargestValue) {
    const NormaliseCase& c = GetParam();
    tavlotest::AssertLog log;
    FloatSeries x = c.x;
    NormaliseToMax(x);
    ASSERT_EQ(x.size(), c.expected.size());
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_THAT(x[i], FloatEq(c.expected[i])) << i;
    EXPECT_THAT(log.Messages(), ElementsAreArray(c.messages));
}

// This is 2^-143, whose reciprocal 2^143 is above the largest float, just under 2^128.
const float kTinyMax = std::numeric_limits<float>::denorm_min() * 64;

// Negative values are cut only if the largest value is positive. With a largest value of 0 or
// below the series is left as it was, negatives included, and only a negative one is reported.
INSTANTIATE_TEST_SUITE_P(
    Series, NormaliseToMaxCases,
    ::testing::Values(
        NormaliseCase{"Plain", {2.0f, 1.0f, 0.5f}, {1.0f, 0.5f, 0.25f}, {}},
        NormaliseCase{"NegativesAreCutToZero", {-1.0f, 4.0f, 2.0f}, {0.0f, 1.0f, 0.5f}, {}},
        NormaliseCase{"LargestZeroIsLeftAlone", {0.0f, -1.0f}, {0.0f, -1.0f}, {}},
        NormaliseCase{"LargestNegativeIsReported",
                      {-2.0f, -1.0f},
                      {-2.0f, -1.0f},
                      {"ASSERT FAILED: (xMax >= 0.0f)"}},
        NormaliseCase{
            "Empty", {}, {}, {"ASSERT FAILED: (x.size() > 0)", "ASSERT FAILED: (len > 0)"}},
        // The float reciprocal of a largest value this small overflows.
        NormaliseCase{"DenormalLargest", {kTinyMax, kTinyMax / 2, 0.0f}, {1.0f, 0.5f, 0.0f}, {}}),
    [](const auto& info) { return info.param.name; });

TEST(NormaliseToMax, StrongestBecomesOneOrJustBelow) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> height(1e-6f, 10.0f);
    int justBelow = 0;
    for (int k = 0; k < 2000; ++k) {
        FloatSeries x{height(rng), 0.0f};
        x[1] = x[0] / 3;
        NormaliseToMax(x);
        ASSERT_TRUE(IsStrongest(x[0])) << x[0];
        // Counts the results one float short of 1. If none of the 2000 random heights produced
        // one, IsStrongest would be accepting a value that does not occur.
        justBelow += x[0] == kJustBelowOne;
    }
    EXPECT_GT(justBelow, 0);  // the rounding case does occur
}

class ExtractHintsPipeline : public ::testing::TestWithParam<float> {};

// Smoothed at 20 Hz, picked forward and then backward with tau and gap 0.2 s, every surviving
// peak a hint at i / envFS with its smoothed height, normalised by the strongest: bit for bit.
TEST_P(ExtractHintsPipeline, IsTheSmoothedTwoRunPickNormalised) {
    const float rate = GetParam();
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> noise(0.0f, 0.05f);
    FloatSeries env(4000);
    for (std::size_t i = 0; i < env.size(); ++i) {
        // Blocks of three samples every 53 and single spikes every 29 sometimes fall within the
        // gap of 20 samples, such as 53 to 55 and 58, so the picker has to choose between rivals.
        env[i] = noise(rng) + (i % 53 < 3 ? 0.4f : 0.0f) + (i % 29 == 0 ? 0.2f : 0.0f);
    }

    const FloatSeries smoothed = enginetest::PlainZeroPhase(env, rate, 20.0f);
    FloatSeries forward(env.size(), 0.0f), both(env.size(), 0.0f);
    PickPeaks(smoothed, forward, rate, 0.2f, 0.2f);
    // The second run takes the peaks of the first, not the smoothed series, and sees them backward
    // in time. The reversal after it restores the index order; without that, every time would be
    // mirrored.
    std::reverse(forward.begin(), forward.end());
    PickPeaks(forward, both, rate, 0.2f, 0.2f);
    std::reverse(both.begin(), both.end());
    FloatSeries expectedTime, expectedValue;
    for (std::size_t i = 0; i < both.size(); ++i) {
        // Zero marks an index without a peak, so the nonzero entries are the hints and their
        // values the smoothed heights.
        if (both[i] == 0.0f) continue;
        expectedTime.push_back(float(double(i) / double(rate)));
        expectedValue.push_back(both[i]);
    }
    NormaliseToMax(expectedValue);
    // Makes sure the exact comparison is about a real list of hints and not two nearly empty ones.
    ASSERT_GT(expectedTime.size(), 20u);

    FloatSeries time, value;
    ExtractHints(env, rate, time, value);
    EXPECT_EQ(time, expectedTime);
    EXPECT_EQ(value, expectedValue);
}

INSTANTIATE_TEST_SUITE_P(EnvelopeRates, ExtractHintsPipeline,
                         ::testing::Values(100.0f, 22050.0f / 221, 11025.0f / 110));

}  // namespace
