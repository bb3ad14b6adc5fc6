/*
 * Checks PickPeaks on mostly flat series with a few spikes, comparing index-to-value maps instead
 * of whole arrays. Each spike case runs twice, once forward alone and once with a second run over
 * the reversed forward result, because the two can keep different spikes. The later tests cover
 * degenerate lengths and bad parameters, where PickPeaks reports through the assertion log and
 * still returns an output of the right length.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "AssertLog.h"
#include "music/PickPeaks.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr float kRate = 100.0f;
constexpr float kTau = 0.2f;
// In seconds. At kRate it comes to 0.2 * 100 = 20 samples, the distance the spike cases are laid
// out around.
constexpr float kGap = 0.2f;

using Peaks = std::map<int, float>;  // index -> value

// The indices must lie below n, since they are written without a check.
FloatSeries SeriesWith(const Peaks& peaks, std::size_t n = 200) {
    FloatSeries x(n, 0.0f);
    for (const auto& [i, v] : peaks) x[static_cast<std::size_t>(i)] = v;
    return x;
}

// Undoes SeriesWith as long as no spike has the value zero, because zero is how the output marks
// "no peak".
Peaks NonZero(const FloatSeries& y) {
    Peaks peaks;
    for (std::size_t i = 0; i < y.size(); ++i) {
        if (y[i] != 0.0f) peaks[static_cast<int>(i)] = y[i];
    }
    return peaks;
}

FloatSeries ForwardRun(const FloatSeries& x, float sr) {
    // Sized like x up front, since PickPeaks reports a mismatch in length.
    FloatSeries y(x.size(), 0.0f);
    PickPeaks(x, y, sr, kTau, kGap);
    return y;
}

// Forward, reverse, backward, reverse: the two runs the hint detection makes.
FloatSeries BothRuns(const FloatSeries& x, float sr) {
    // The second run reads the output of the first, not x, so a spike dropped going forward cannot
    // come back. Reversing 200 samples moves index 60 to 139 and index 50 to 149, so the later
    // spike is now met first. The last reversal restores the original indices for the comparison.
    FloatSeries forward = ForwardRun(x, sr);
    std::reverse(forward.begin(), forward.end());
    FloatSeries both = ForwardRun(forward, sr);
    std::reverse(both.begin(), both.end());
    return both;
}

struct PickCase {
    std::string name;
    Peaks input;
    Peaks forward;
    Peaks both;
    // Stays last with a default, so that a case names a rate only when the gap in samples depends
    // on it.
    float sr = kRate;
};

class PickPeaksCases : public ::testing::TestWithParam<PickCase> {};

TEST_P(PickPeaksCases, ForwardRunAlone) {
    const PickCase& c = GetParam();
    EXPECT_EQ(NonZero(ForwardRun(SeriesWith(c.input), c.sr)), c.forward);
}

TEST_P(PickPeaksCases, ForwardThenBackward) {
    const PickCase& c = GetParam();
    EXPECT_EQ(NonZero(BothRuns(SeriesWith(c.input), c.sr)), c.both);
}

// A lower or equal spike inside the gap is refused, but a higher one is added beside the earlier
// spike, which only the backward run then removes. In the case with 50, 65 and 75, the last spike
// is 10 samples from the refused one but 25 from the kept one, and it stays: the gap counts from
// the last kept peak. The rate 22050 / 221 is about 99.77 Hz, so 0.2 s is 19.95 samples, cut to
// 19; a distance equal to the gap already counts as beyond it.
INSTANTIATE_TEST_SUITE_P(
    Spikes, PickPeaksCases,
    ::testing::Values(
        PickCase{"HigherWithinGapIsAddedThenWinsBackward",
                 {{50, 1.0f}, {60, 2.0f}},
                 {{50, 1.0f}, {60, 2.0f}},
                 {{60, 2.0f}}},
        PickCase{
            "LowerWithinGapIsBelowThreshold", {{50, 2.0f}, {60, 1.0f}}, {{50, 2.0f}}, {{50, 2.0f}}},
        PickCase{"LowerBeyondGapIsKept",
                 {{50, 2.0f}, {80, 1.0f}},
                 {{50, 2.0f}, {80, 1.0f}},
                 {{50, 2.0f}, {80, 1.0f}}},
        PickCase{"LowerWithinGapAboveThresholdIsRejected",
                 {{50, 1.0f}, {55, 0.9f}},
                 {{50, 1.0f}},
                 {{50, 1.0f}}},
        PickCase{"RejectedCandidateStillRaisesTheThreshold",
                 {{50, 1.0f}, {65, 0.5f}, {75, 0.5f}},
                 {{50, 1.0f}, {75, 0.5f}},
                 {{50, 1.0f}, {75, 0.5f}}},
        PickCase{"LowerBeforeAHigherBeyondGapFallsBackward",
                 {{50, 0.5f}, {75, 2.0f}},
                 {{50, 0.5f}, {75, 2.0f}},
                 {{75, 2.0f}}},
        PickCase{"EqualWithinGapIsRejected", {{50, 0.5f}, {60, 0.5f}}, {{50, 0.5f}}, {{50, 0.5f}}},
        PickCase{"FlatTopIsNoPeak", {{50, 1.0f}, {51, 1.0f}}, {}, {}},
        PickCase{"EndsAreNeverPeaks",
                 {{0, 3.0f}, {199, 3.0f}, {100, 1.0f}},
                 {{100, 1.0f}},
                 {{100, 1.0f}}},
        // 19 samples apart: beyond the gap of 19 samples just under 100 Hz, within the gap of
        // 20 at 100 Hz.
        PickCase{"GapOf19SamplesAt22050Input",
                 {{50, 1.0f}, {69, 0.5f}},
                 {{50, 1.0f}, {69, 0.5f}},
                 {{50, 1.0f}, {69, 0.5f}},
                 22050.0f / 221},
        PickCase{"GapOf20SamplesAt100Hz", {{50, 1.0f}, {69, 0.5f}}, {{50, 1.0f}}, {{50, 1.0f}}}),
    [](const auto& info) { return info.param.name; });

TEST(PickPeaks, PeaksKeepTheirValuesAndEverythingElseIsZero) {
    FloatSeries x(200);
    // The crests lie about 63 samples apart, far beyond the gap of 20. The comparison below is
    // exact, so a peak must be a copy of the input value, not an interpolated one.
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 1.0f + std::sin(float(i) * 0.1f);
    const FloatSeries y = ForwardRun(x, kRate);
    ASSERT_EQ(y.size(), x.size());
    const Peaks peaks = NonZero(y);
    EXPECT_FALSE(peaks.empty());
    for (const auto& [i, v] : peaks) EXPECT_EQ(v, x[static_cast<std::size_t>(i)]);
}

// A peak needs a neighbour on both sides, which one or two samples cannot offer. The 7s show that
// the output is overwritten with zeros rather than left alone.
TEST(PickPeaks, ShortSeriesHaveNoPeaks) {
    for (std::size_t n : {1u, 2u}) {
        FloatSeries y(n, 7.0f);
        PickPeaks(FloatSeries(n, 1.0f), y, kRate, kTau, kGap);
        EXPECT_THAT(y, ElementsAreArray(FloatSeries(n, 0.0f)));
    }
}

TEST(PickPeaks, EmptySeriesReadsNothingAndLeavesYEmpty) {
    tavlotest::AssertLog log;
    FloatSeries y;
    PickPeaks(FloatSeries{}, y, kRate, kTau, kGap);
    EXPECT_THAT(y, IsEmpty());
    EXPECT_THAT(log.Messages(), ElementsAre("ASSERT FAILED: (len > 0)"));
}

// The output starts with 3 stale values and must end with the 200 of the input, with the peak
// found as usual.
TEST(PickPeaks, WrongOutputLengthIsReportedAndReplaced) {
    tavlotest::AssertLog log;
    FloatSeries y(3, 9.0f);
    PickPeaks(SeriesWith({{50, 1.0f}}), y, kRate, kTau, kGap);
    EXPECT_EQ(NonZero(y), (Peaks{{50, 1.0f}}));
    EXPECT_EQ(y.size(), 200u);
    EXPECT_THAT(log.Messages(), ElementsAre("ASSERT FAILED: (x.size() == y.size())"));
}

struct BadParameters {
    std::string name;
    float sr;
    float tau;
    float gap;
    // Compared in order and in full, so an extra or missing report fails the case.
    std::vector<std::string> messages;
};

class PickPeaksParameters : public ::testing::TestWithParam<BadParameters> {};

TEST_P(PickPeaksParameters, AreReportedAndTheRunGoesOn) {
    const BadParameters& c = GetParam();
    tavlotest::AssertLog log;
    const FloatSeries x = SeriesWith({{50, 1.0f}, {120, 0.5f}});
    FloatSeries y(x.size(), 0.0f);
    PickPeaks(x, y, c.sr, c.tau, c.gap);
    EXPECT_EQ(y.size(), x.size());
    // Which spikes survive a bad parameter is left open; the output may hold only zeros and
    // unchanged input values.
    for (const float v : y) EXPECT_TRUE(v == 0.0f || v == 1.0f || v == 0.5f);
    EXPECT_THAT(log.Messages(), ElementsAreArray(c.messages));
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The rate limits are exclusive, so 10 and 100000 themselves are reported. A huge tau passes its
// own check and is caught only by the one on the decay multiplier, while a zero tau fails both.
// NaN compares false with everything, so it fails each check it reaches.
INSTANTIATE_TEST_SUITE_P(
    Checks, PickPeaksParameters,
    ::testing::Values(
        BadParameters{"Valid", kRate, kTau, kGap, {}},
        BadParameters{"NegativeGap", kRate, kTau, -0.1f, {"ASSERT FAILED: (gap >= 0.0f)"}},
        BadParameters{"NaNGap", kRate, kTau, kNaN, {"ASSERT FAILED: (gap >= 0.0f)"}},
        BadParameters{
            "ZeroTau",
            kRate,
            0.0f,
            kGap,
            {"ASSERT FAILED: (tau > 0.0f)", "ASSERT FAILED: (decayMult > 0 && decayMult < 1.0f)"}},
        BadParameters{
            "HugeTau", kRate, 1e30f, kGap, {"ASSERT FAILED: (decayMult > 0 && decayMult < 1.0f)"}},
        BadParameters{"RateTooLow", 10.0f, kTau, kGap, {"ASSERT FAILED: (sr > 10 && sr < 100000)"}},
        BadParameters{
            "RateTooHigh", 100000.0f, kTau, kGap, {"ASSERT FAILED: (sr > 10 && sr < 100000)"}},
        BadParameters{"NaNRate",
                      kNaN,
                      kTau,
                      kGap,
                      {"ASSERT FAILED: (sr > 10 && sr < 100000)",
                       "ASSERT FAILED: (decayMult > 0 && decayMult < 1.0f)"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
