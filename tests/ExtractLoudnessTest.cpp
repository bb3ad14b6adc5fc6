/*
 * Checks the loudness curve, which has one point every half second with a value from 0 to 1.
 * ExtractLoudness smooths the envelope, takes every dsFactor-th value and normalises these points
 * by rank, or in decibels while a switch file exists. The two normalisers are also called directly
 * with series taken as already smoothed, which allows exact small examples. The switch file lives
 * on the drive of an AssertLog, so the log must be created before the file and outlive the calls.
 * Rank normalisation replaces what the outputs held, whereas the decibel one appends to it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "AssertLog.h"
#include "PlainSmoothing.h"
#include "music/ExtractLoudness.h"
#include "music/LoudnessNormalisation.h"
#include "music/Median.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatEq;
using ::testing::IsEmpty;
using ::testing::Pointwise;

constexpr float kRate = 100.0f;
// The existence of this file among the debug files selects the decibel normalisation, and each
// call that uses it logs the line below once.
const char* const kSwitch = "DecibelLoudnessNormalization.txt";
const std::string kDecibelLine = "*** USING DECIBEL LOUDNESS NORMALIZATION ***";

// The end value itself is not reached: the last element is one step of (to - from) / n short of
// it. Equal ends give a constant series.
FloatSeries Ramp(std::size_t n, float from, float to) {
    FloatSeries env(n);
    for (std::size_t i = 0; i < n; ++i) {
        env[i] = from + (to - from) * static_cast<float>(i) / static_cast<float>(n);
    }
    return env;
}

FloatSeries RandomEnvelope(std::size_t n, unsigned seed, float scale) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> level(0.0f, 1.0f);
    FloatSeries env(n);
    for (float& v : env) v = level(rng) * scale;
    return env;
}

// The m evenly spaced ranks 0, 1/(m-1), ... 1.
FloatSeries EvenRanks(std::size_t m) {
    FloatSeries ranks(m);
    for (std::size_t k = 0; k < m; ++k) ranks[k] = float(k) / float(m - 1);
    return ranks;
}

// The factor dsFactor is half the rate rounded to a whole number, and points is n / dsFactor
// rounded up, since the point at index 0 counts too.
struct PointCase {
    std::string name;
    float envFS;
    std::size_t n;
    std::size_t points;
    int dsFactor;
};

class LoudnessPoints : public ::testing::TestWithParam<PointCase> {};

TEST_P(LoudnessPoints, AreHalfASecondApart) {
    const PointCase& c = GetParam();
    FloatSeries time, value;
    ExtractLoudness(Ramp(c.n, 0.1f, 0.5f), c.envFS, time, value);
    ASSERT_EQ(time.size(), c.points);
    ASSERT_EQ(value.size(), c.points);
    for (std::size_t k = 0; k < c.points; ++k) {
        EXPECT_EQ(time[k], static_cast<float>(double(k * c.dsFactor) / double(c.envFS))) << k;
    }
}

// One sample more than 1000 opens a 21st point at index 1000. The rate 104.9 gives 52.45 and so
// 52, while 101 gives 50.5 and rounds up to 51; 1000 samples then still make 20 points.
INSTANTIATE_TEST_SUITE_P(Rates, LoudnessPoints,
                         ::testing::Values(PointCase{"Thousand", kRate, 1000, 20, 50},
                                           PointCase{"OneMore", kRate, 1001, 21, 50},
                                           PointCase{"Two", kRate, 51, 2, 50},
                                           PointCase{"Input22050", 22050.0f / 221, 1000, 20, 50},
                                           PointCase{"Input11025", 11025.0f / 110, 1000, 20, 50},
                                           PointCase{"Near105Hz", 104.9f, 1000, 20, 52},
                                           PointCase{"HalfUp", 101.0f, 1000, 20, 51}),
                         [](const auto& info) { return info.param.name; });

TEST(ExtractLoudness, TimesOfARateOf100AreMultiplesOfHalfASecond) {
    FloatSeries time, value;
    ExtractLoudness(Ramp(1001, 0.1f, 0.5f), kRate, time, value);
    ASSERT_EQ(time.size(), 21u);
    EXPECT_EQ(time.front(), 0.0f);
    EXPECT_EQ(time[1], 0.5f);
    EXPECT_EQ(time.back(), 10.0f);
}

// The smoothing starts and ends from a zero state, so a real envelope's first and last points
// dip; these take the smoothed series as given.
TEST(RankLoudness, RisingEnvelopeGivesRisingRanks) {
    FloatSeries time, value;
    RankNormaliseLoudness(Ramp(1000, 0.01f, 0.5f), kRate, 50, time, value);
    EXPECT_THAT(value, Pointwise(FloatEq(), EvenRanks(20)));
}

// The order of the ranks follows the values and not the time, so the first point gets 1 and the
// last 0.
TEST(RankLoudness, FallingEnvelopeGivesFallingRanks) {
    FloatSeries time, value;
    RankNormaliseLoudness(Ramp(1000, 0.5f, -0.01f), kRate, 50, time, value);
    FloatSeries expected = EvenRanks(20);
    std::reverse(expected.begin(), expected.end());
    EXPECT_THAT(value, Pointwise(FloatEq(), expected));
}

// A factor of 1 makes every value a point, so the times are 0 and 1 / 100 s.
TEST(RankLoudness, TwoPointsGiveZeroAndOne) {
    FloatSeries time, value;
    RankNormaliseLoudness({0.3f, 0.1f}, kRate, 1, time, value);
    EXPECT_THAT(value, ElementsAre(1.0f, 0.0f));
    EXPECT_THAT(time, ElementsAre(0.0f, 0.01f));
}

// Fifty samples at a factor of 50 give one point. Its rank divided by the number of points less
// one would be 0 / 0, so it is set to the middle instead.
TEST(RankLoudness, ASinglePointGetsOneHalf) {
    FloatSeries time, value;
    ExtractLoudness(FloatSeries(50, 0.2f), kRate, time, value);
    EXPECT_THAT(time, ElementsAre(0.0f));
    EXPECT_THAT(value, ElementsAre(0.5f));
}

// The 0.1 takes rank 0 and the three equal values share out 1/3, 2/3 and 1 from left to right; a
// sort that did not keep equal values in order would break this.
TEST(RankLoudness, EqualValuesRankInTimeOrder) {
    FloatSeries time, value;
    RankNormaliseLoudness({0.2f, 0.2f, 0.1f, 0.2f}, kRate, 1, time, value);
    EXPECT_THAT(value, Pointwise(FloatEq(), FloatSeries{1.0f / 3, 2.0f / 3, 0.0f, 1.0f}));
}

// Ranks depend on order alone, so 100 points give the same 100 values at any scale. With scale 0
// all points are equal and are still spread from 0 to 1.
TEST(RankLoudness, ValuesAreAPermutationOfTheRanksAtAnyScale) {
    const float denormal = std::numeric_limits<float>::denorm_min();
    for (const float scale : {1.0f, 1e-30f, 1e30f, denormal * 1000, 0.0f}) {
        FloatSeries time, value;
        ExtractLoudness(RandomEnvelope(5000, 9, scale), kRate, time, value);
        std::sort(value.begin(), value.end());
        EXPECT_THAT(value, Pointwise(FloatEq(), EvenRanks(100))) << scale;
    }
}

// The old contents are reported and dropped, so only the two points at samples 0 and 50 remain.
TEST(RankLoudness, ReplacesWhatTheOutputsHeld) {
    tavlotest::AssertLog log;
    FloatSeries time{7.0f}, value{7.0f, 8.0f};
    ExtractLoudness(Ramp(100, 0.1f, 0.5f), kRate, time, value);
    EXPECT_THAT(time, ElementsAre(0.0f, 0.5f));
    EXPECT_THAT(value, ElementsAre(0.0f, 1.0f));
    EXPECT_THAT(log.Messages(), ElementsAre("ASSERT FAILED: (loudnessTime.size() == 0)",
                                            "ASSERT FAILED: (loudnessValue.size() == 0)"));
}

// Powers whose root-mean-square values give the decibels of the examples.
struct DecibelCase {
    std::string name;
    FloatSeries power;
    FloatSeries expected;
};

class DecibelLoudness : public ::testing::TestWithParam<DecibelCase> {};

TEST_P(DecibelLoudness, MapsTheMedianToOneHalfAndTheMaximumToOne) {
    const DecibelCase& c = GetParam();
    FloatSeries time, value;
    DecibelNormaliseLoudness(c.power, 1.0f, 1, time, value);
    ASSERT_EQ(time.size(), c.expected.size());
    for (std::size_t k = 0; k < value.size(); ++k) EXPECT_NEAR(value[k], c.expected[k], 1e-6) << k;
}

// A value is (dB - median) * 0.5 / span + 0.5, where span is the maximum less the median. In the
// first case the median is -10 and the span 10, so -20 maps to 0. In the second, 1e-6 is -30 dB,
// would map to -0.5 and is cut to 0. If all points are equal the span is 0 and each gets 0.5. With
// an even count the upper of the two middle values is the median.
INSTANTIATE_TEST_SUITE_P(
    Examples, DecibelLoudness,
    ::testing::Values(
        DecibelCase{"ThreeDecades", {1e-4f, 1e-2f, 1.0f}, {0.0f, 0.5f, 1.0f}},
        DecibelCase{
            "BelowOneSpanIsCut", {1e-6f, 1e-4f, 1e-2f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.5f, 1.0f, 1.0f}},
        DecibelCase{"AllEqual", {0.3f, 0.3f, 0.3f}, {0.5f, 0.5f, 0.5f}},
        DecibelCase{"SinglePoint", {0.3f}, {0.5f}},
        // 10 log10(2^-126) is about -379: with a median of -10 dB and a maximum of 0 dB the
        // silent points lie far below one span and are cut.
        DecibelCase{"SilentPointsAreCut", {0.0f, -1e-3f, 1e-2f, 1.0f}, {0.0f, 0.0f, 0.5f, 1.0f}},
        DecibelCase{"AllSilent", {0.0f, 0.0f}, {0.5f, 0.5f}}),
    [](const auto& info) { return info.param.name; });

// The file is looked up on each call: the same envelope is normalised in decibels while it exists
// and by rank right after its removal, with no restart or reset between.
TEST(DecibelLoudness, SwitchFileSelectsItWhileItExists) {
    tavlotest::AssertLog log;
    const FloatSeries env = Ramp(1000, 0.0001f, 0.25f);

    const auto switchFile = log.drive().CreateDebugFile(kSwitch);
    FloatSeries time, value;
    ExtractLoudness(env, kRate, time, value);
    EXPECT_THAT(log.Messages(), ElementsAre(kDecibelLine));
    ASSERT_EQ(value.size(), 20u);
    EXPECT_FLOAT_EQ(*std::max_element(value.begin(), value.end()), 1.0f);
    FloatSeries sorted = value;
    std::sort(sorted.begin(), sorted.end());
    // With 20 points the median is the upper of the two middle ones, index 10 after sorting, and
    // it maps to 0.5 by definition.
    EXPECT_FLOAT_EQ(sorted[10], 0.5f);  // the median point
    EXPECT_GE(sorted.front(), 0.0f);

    std::filesystem::remove(switchFile);
    FloatSeries rankTime, rankValue;
    ExtractLoudness(env, kRate, rankTime, rankValue);
    // The choice of normalisation changes the values only; the points lie at the same times.
    EXPECT_EQ(rankTime, time);
    EXPECT_NE(rankValue, value);
    std::sort(rankValue.begin(), rankValue.end());
    EXPECT_THAT(rankValue, Pointwise(FloatEq(), EvenRanks(20)));
    EXPECT_THAT(log.Messages(), ElementsAre(kDecibelLine));  // none for the rank normalisation
}

// The old value takes part in the conversion as if it were a root-mean-square: 1 is 0 dB. The new
// points have a power of at most about 0.01, near -10 dB, so the old one is the maximum and stays
// at 1.
TEST(DecibelLoudness, AppendsToWhatTheOutputsHeld) {
    tavlotest::AssertLog log;
    log.drive().CreateDebugFile(kSwitch);
    FloatSeries time{7.0f}, value{1.0f};  // 0 dB, the loudest of all
    ExtractLoudness(Ramp(100, 0.01f, 0.01f), kRate, time, value);
    EXPECT_THAT(time, ElementsAre(7.0f, 0.0f, 0.5f));
    ASSERT_EQ(value.size(), 3u);
    EXPECT_FLOAT_EQ(value[0], 1.0f);
    EXPECT_THAT(log.Messages(),
                ElementsAre("ASSERT FAILED: (loudnessTime.size() == 0)",
                            "ASSERT FAILED: (loudnessValue.size() == 0)", kDecibelLine));
}

TEST(DecibelLoudness, ExtremeEnvelopesStayInRange) {
    tavlotest::AssertLog log;
    log.drive().CreateDebugFile(kSwitch);
    const float denormal = std::numeric_limits<float>::denorm_min();
    for (const float scale : {1.0f, 1e-30f, 1e30f, denormal * 1000, 0.0f}) {
        FloatSeries time, value;
        ExtractLoudness(RandomEnvelope(5000, 4, scale), kRate, time, value);
        ASSERT_EQ(value.size(), 100u);
        for (const float v : value) {
            // Both comparisons are false for NaN, so this also catches a failed logarithm or a
            // division by a zero span.
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << scale << " " << v;
        }
    }
}

// Input for which no curve can be made, with the reports expected in their order.
struct BadInput {
    std::string name;
    FloatSeries env;
    float envFS;
    std::vector<std::string> messages;
};

class ExtractLoudnessChecks : public ::testing::TestWithParam<BadInput> {};

TEST_P(ExtractLoudnessChecks, ReportAndLeaveTheOutputsEmpty) {
    const BadInput& c = GetParam();
    tavlotest::AssertLog log;
    FloatSeries time, value;
    ExtractLoudness(c.env, c.envFS, time, value);
    EXPECT_THAT(time, IsEmpty());
    EXPECT_THAT(value, IsEmpty());
    EXPECT_THAT(log.Messages(), ElementsAreArray(c.messages));
}

// A failed rate check does not end the call, so a zero, negative or NaN rate goes on to fail the
// factor check as well. A rate of 0.9 passes the first check, but its half, 0.45, rounds to a
// factor of 0.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ExtractLoudnessChecks,
    ::testing::Values(BadInput{"EmptyEnvelope", {}, kRate, {"ASSERT FAILED: (env.size() > 0)"}},
                      BadInput{"ZeroRate",
                               FloatSeries(100, 0.1f),
                               0.0f,
                               {"ASSERT FAILED: (envFS > 0)", "ASSERT FAILED: (dsFactor > 0)"}},
                      BadInput{"NegativeRate",
                               FloatSeries(100, 0.1f),
                               -100.0f,
                               {"ASSERT FAILED: (envFS > 0)", "ASSERT FAILED: (dsFactor > 0)"}},
                      BadInput{"NaNRate",
                               FloatSeries(100, 0.1f),
                               std::numeric_limits<float>::quiet_NaN(),
                               {"ASSERT FAILED: (envFS > 0)", "ASSERT FAILED: (dsFactor > 0)"}},
                      BadInput{"RateBelowOneHertz",
                               FloatSeries(100, 0.1f),
                               0.9f,
                               {"ASSERT FAILED: (dsFactor > 0)"}}),
    [](const auto& info) { return info.param.name; });

class LoudnessSmoothing : public ::testing::TestWithParam<bool> {};

// Both normalisations work on the envelope smoothed by the zero-phase 0.5 Hz low-pass, sampled
// every dsFactor values (50 at 100 Hz).
TEST_P(LoudnessSmoothing, NormalisesTheEnvelopeSmoothedAtHalfAHertz) {
    const bool decibel = GetParam();
    tavlotest::AssertLog log;
    if (decibel) log.drive().CreateDebugFile(kSwitch);
    FloatSeries env = RandomEnvelope(6000, 21, 0.1f);
    // Raises the level by 0.2 for 4 s out of every 12 s. Such slow steps pass a 0.5 Hz low-pass,
    // while most of the sample-to-sample noise is removed, so the result depends clearly on the
    // smoothing.
    for (std::size_t i = 0; i < env.size(); ++i) env[i] += (i / 400) % 3 == 0 ? 0.2f : 0.0f;

    const FloatSeries smoothed = enginetest::PlainZeroPhase(env, kRate, 0.5f);
    FloatSeries expectedTime, expectedValue;
    if (decibel) {
        // The normalisers do not smooth, so the reference has to be smoothed beforehand; handing
        // them env would compare a different curve.
        DecibelNormaliseLoudness(smoothed, kRate, 50, expectedTime, expectedValue);
    } else {
        RankNormaliseLoudness(smoothed, kRate, 50, expectedTime, expectedValue);
    }

    FloatSeries time, value;
    ExtractLoudness(env, kRate, time, value);
    // 6000 samples at a factor of 50 are 120 points.
    ASSERT_EQ(time.size(), 120u);
    EXPECT_EQ(time, expectedTime);
    EXPECT_EQ(value, expectedValue);
}

INSTANTIATE_TEST_SUITE_P(Normalisations, LoudnessSmoothing, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Decibel" : "Rank"; });

// Each step of the decibel mapping rounded where it is stored: the root-mean-square, the sum with
// 2^-126, the logarithm and its product with 10 to float; the mapping in double, then to float.
TEST(DecibelLoudness, RoundsEachStepToFloat) {
    tavlotest::AssertLog log;
    // The zero and the negative power cover silent points, and the even count of 14 makes the
    // choice between two middle values matter.
    const FloatSeries power = {0.0f,  3.7e-9f, 1.1e-6f, 2.3e-5f, 4.4e-4f, 1.9e-3f, 0.013f,
                               0.07f, 0.11f,   0.29f,   0.3333f, 0.61f,   -2e-3f,  0.999f};
    FloatSeries time, value;
    DecibelNormaliseLoudness(power, 1.0f, 1, time, value);

    FloatSeries decibels;
    for (const float p : power) {
        // Powers of zero or less count as silence, which keeps a negative number out of the square
        // root.
        const float rms = p > 0.0f ? float(std::sqrt(double(p))) : 0.0f;
        // Adding 2^-126, the smallest normal float, keeps the logarithm finite for silence, at
        // about -37.9, and is lost in rounding for audible levels.
        const float lifted = float(double(rms) + std::ldexp(1.0, -126));
        const float lg = float(std::log10(double(lifted)));
        decibels.push_back(float(10.0 * double(lg)));
    }
    const float median = Median(decibels);
    const float loudest = *std::max_element(decibels.begin(), decibels.end());
    const double span = double(loudest) - double(median);
    ASSERT_EQ(value.size(), power.size());
    for (std::size_t k = 0; k < power.size(); ++k) {
        float expected = float(((double(decibels[k]) - double(median)) * 0.5) / span + 0.5);
        // Only the lower end needs a cut: the loudest point gives 0.5 + 0.5 = 1 and nothing can
        // lie above it.
        if (expected < 0.0f) expected = 0.0f;
        EXPECT_EQ(value[k], expected) << k;
    }
}

}  // namespace
