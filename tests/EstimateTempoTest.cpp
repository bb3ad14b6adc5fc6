/*
 * Checks the tempo estimate stage by stage and then as a whole. A rate gives a range of lags, the
 * series is autocorrelated over that range, the largest strict local maximum picks a lag, and the
 * lag becomes a tempo that is folded towards 70 to 140. The stages are called with hand-made
 * correlations and plain reference sums, while EstimateTempo gets pulse trains, noise and
 * degenerate series. Its expected tempo is mostly written as TempoFromLag of the lag that should
 * win, so those tests rely on the folding tests. Reports of bad input are collected by an
 * AssertLog that must exist before the call.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "AssertLog.h"
#include "PlainSmoothing.h"
#include "music/EstimateTempo.h"
#include "music/TempoLag.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// At this rate a lag of n samples is a tempo of 6000 / n, and the searched range is 21 to 342 with
// 181 as its middle. The expected lags below depend on these numbers.
constexpr float kRate = 100.0f;

// A difference series with a unit impulse every period samples: its smoothed autocorrelation
// peaks at the period and falls off at its multiples.
FloatSeries PulseTrain(int32_t period, std::size_t n) {
    FloatSeries env(n, 0.0f);
    // The first impulse is at 5 and the period must be positive, or the loop would not advance.
    // With period 22 and 3000 samples there are 137 impulses, so 136 pairs meet at lag 22 and 135
    // at lag 44: each further multiple loses a pair, which lets the shortest one win.
    for (std::size_t i = 5; i < n; i += static_cast<std::size_t>(period)) env[i] = 1.0f;
    return env;
}

// Gaussian noise with a fixed seed, so equal arguments give the same series again and a failure
// can be repeated.
FloatSeries RandomSeries(std::size_t n, unsigned seed, float scale) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    FloatSeries x(n);
    for (float& v : x) v = noise(rng) * scale;
    return x;
}

TEST(TempoLagRange, At100HzCoversLags21To342) {
    TempoLagRange range;
    ASSERT_TRUE(TempoLagRangeFor(kRate, range));
    EXPECT_EQ(range.lmin, 21);
    EXPECT_EQ(range.lmax, 342);
}

// Zero, negative and non-finite rates are refused, and so is 1e30, which is finite and positive
// but far too large for lags held in 32 bits.
TEST(TempoLagRange, RejectsRatesWithoutLags) {
    for (const float rate : {0.0f, -100.0f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), 1e30f}) {
        TempoLagRange range;
        EXPECT_FALSE(TempoLagRangeFor(rate, range)) << rate;
    }
}

// The folded tempo of each lag next to a fold boundary at 100 Hz.
struct FoldCase {
    int32_t lag;
    double tempo;  // after folding
};

class TempoFromLagTest : public ::testing::TestWithParam<FoldCase> {};

// The expected values are computed in double and the result is a float, hence the tolerance. The
// range check holds for these lags only because one folding step is enough for each of them.
TEST_P(TempoFromLagTest, FoldsOnceTowards70To140) {
    const FoldCase c = GetParam();
    const float tempo = TempoFromLag(c.lag, kRate);
    EXPECT_NEAR(tempo, c.tempo, 1e-3);
    EXPECT_GE(tempo, 70.0f);
    EXPECT_LE(tempo, 140.0f);
}

INSTANTIATE_TEST_SUITE_P(BoundaryLags, TempoFromLagTest,
                         ::testing::Values(FoldCase{22, 6000.0 / 22 / 2},    // 273 -> 136
                                           FoldCase{42, 6000.0 / 42 / 2},    // 143 -> 71.4
                                           FoldCase{43, 6000.0 / 43},        // 139.5 kept
                                           FoldCase{85, 6000.0 / 85},        // 70.6 kept
                                           FoldCase{86, 6000.0 / 86 * 2},    // 69.8 -> 139.5
                                           FoldCase{171, 6000.0 / 171 * 2},  // 35.1 -> 70.2
                                           FoldCase{172, 6000.0 / 172 * 4},  // 34.9 -> 139.5
                                           FoldCase{341, 6000.0 / 341 * 4},  // 17.6 -> 70.4
                                           FoldCase{181, 6000.0 / 181 * 4}   // middle lag: 133
                                           ));

struct ExactFold {
    float tempo;
    float folded;
};

// The neighbouring floats on either side of 35, 70 and 140 show to which side each boundary
// belongs: 35 is doubled to 70, while the next float below it is multiplied by 4. Folding is one
// step and not a loop, so 300 stops at 150 and 10 stops at 40, both outside the range.
TEST(FoldTempo, BoundariesFoldExactlyOnce) {
    const float below35 = std::nextafter(35.0f, 0.0f);
    const float below70 = std::nextafter(70.0f, 0.0f);
    const float above140 = std::nextafter(140.0f, 1000.0f);
    const ExactFold cases[] = {
        {140.0f, 140.0f},       {70.0f, 70.0f},         {35.0f, 70.0f},
        {below35, below35 * 4}, {below70, below70 * 2}, {above140, above140 * 0.5f},
        {17.5f, 70.0f},         {280.0f, 140.0f},       {300.0f, 150.0f},  // a single step only
        {10.0f, 40.0f},
    };
    // Exact comparison is possible because multiplying a float by 0.5, 2 or 4 loses no bits at
    // these sizes.
    for (const ExactFold& c : cases) EXPECT_EQ(FoldTempo(c.tempo), c.folded) << c.tempo;
}

// Correlations shaped by hand; lags 21 to 342 as at 100 Hz.
struct ChoiceCase {
    std::string name;
    std::vector<std::pair<int32_t, float>> values;
    int32_t lag;
};

class ChooseTempoLagTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseTempoLagTest, PicksTheLargestStrictLocalMaximum) {
    const ChoiceCase& c = GetParam();
    // Index equals lag, so 343 values are needed to hold lag 342. Lags that a case does not name
    // stay zero and form a plateau, which is never a strict maximum.
    FloatSeries correlation(343, 0.0f);
    for (const auto& [lag, value] : c.values) correlation[static_cast<std::size_t>(lag)] = value;
    EXPECT_EQ(ChooseTempoLag(correlation, TempoLagRange{21, 342}), c.lag);
}

// The middle lag is (21 + 342) / 2 = 181 in whole numbers and is the answer when no positive
// strict maximum exists. The edges 21 and 342 cannot be chosen but still count as neighbours: 4 at
// lag 22 loses to 5 at lag 21, so that case falls back to 181.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ChooseTempoLagTest,
    ::testing::Values(ChoiceCase{"AllZeroGivesTheMiddle", {}, 181},
                      ChoiceCase{"LargestWins", {{50, 1.0f}, {100, 3.0f}, {200, 2.0f}}, 100},
                      ChoiceCase{"EqualMaximaGiveTheSmallerLag", {{120, 2.0f}, {60, 2.0f}}, 60},
                      ChoiceCase{"PlateauIsNoMaximum", {{100, 2.0f}, {101, 2.0f}}, 181},
                      ChoiceCase{"NegativeMaximaGiveTheMiddle",
                                 {{99, -3.0f}, {100, -1.0f}, {101, -3.0f}, {200, -2.0f}},
                                 181},
                      ChoiceCase{
                          "EdgeLagsAreNotSearched", {{21, 9.0f}, {342, 9.0f}, {150, 1.0f}}, 150},
                      ChoiceCase{"InnermostLagsAreSearched", {{22, 2.0f}, {341, 3.0f}}, 341},
                      ChoiceCase{"NeighbourAtTheEdgeCounts", {{21, 5.0f}, {22, 4.0f}}, 181}),
    [](const auto& info) { return info.param.name; });

TEST(ChooseTempoLag, LagsBeyondTheStoredSeriesCountAsZero) {
    FloatSeries correlation(101, 0.0f);
    correlation[100] = 1.0f;  // its right neighbour is not stored
    EXPECT_EQ(ChooseTempoLag(correlation, TempoLagRange{21, 342}), 100);
}

// The blocked kernel against the plain definition, bit for bit, across the lengths where the
// lag blocks and their tails meet the end of the series.
TEST(TempoAutocorrelation, MatchesThePlainSumExactly) {
    const TempoLagRange range{21, 342};
    // Lengths go up one by one to 60, then by 13 to 333, and one by one again to 420. This covers
    // very short series and the lengths around 342, where the longest lag gets its first products.
    for (std::size_t n = 0; n <= 420; n += (n < 60 || n > 320) ? 1 : 13) {
        const FloatSeries s = RandomSeries(n, static_cast<unsigned>(n) + 1, 1.0f);
        const FloatSeries correlation = TempoAutocorrelation(s, range);
        // A result may be shorter than the lag range when the series is; the lags it does not hold
        // are read as zero further down.
        ASSERT_GE(correlation.size(), std::min<std::size_t>(n, 343));
        for (int32_t lag = 0; lag <= range.lmax; ++lag) {
            double sum = 0.0;
            if (lag >= range.lmin) {
                for (std::size_t j = 0; j + static_cast<std::size_t>(lag) < n; ++j) {
                    // The product of two floats is exact in double, so only the additions round.
                    // They must run in rising order of j and be narrowed to float once at the end,
                    // or the last bits could differ from the kernel's.
                    sum += double(s[j]) * double(s[j + static_cast<std::size_t>(lag)]);
                }
            }
            const float stored = static_cast<std::size_t>(lag) < correlation.size()
                                     ? correlation[static_cast<std::size_t>(lag)]
                                     : 0.0f;
            ASSERT_EQ(stored, static_cast<float>(sum)) << "n " << n << " lag " << lag;
        }
    }
}

class PulseTrainTempoTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(PulseTrainTempoTest, FindsThePulsePeriod) {
    const int32_t period = GetParam();
    // The train is 3000 samples long, so even the period 341 repeats often enough, with 9 impulses
    // and 8 pairs at its own lag.
    EXPECT_EQ(EstimateTempo(PulseTrain(period, 3000), kRate), TempoFromLag(period, kRate));
}

INSTANTIATE_TEST_SUITE_P(BoundaryLags, PulseTrainTempoTest,
                         ::testing::Values(22, 42, 43, 85, 86, 171, 172, 341));

// Period 21 is 285.7 beats per minute and lies on the edge of the range, which is not searched.
// The next multiple, 42, wins and folds from 142.9 to 71.4.
TEST(EstimateTempo, PulsesFasterThan280BpmGiveTheirFirstSearchedMultiple) {
    EXPECT_EQ(EstimateTempo(PulseTrain(21, 3000), kRate), TempoFromLag(42, kRate));
}

// Without any change in the series all correlations are zero, so the middle lag decides: 6000 /
// 181 = 33.1, multiplied by 4 is 132.6.
TEST(EstimateTempo, DifferenceOfAConstantEnvelopeGivesTheMiddleLag) {
    const float tempo = EstimateTempo(FloatSeries(5000, 0.0f), kRate);
    EXPECT_EQ(tempo, TempoFromLag(181, kRate));
    EXPECT_NEAR(tempo, 4 * 60 / 1.81, 1e-3);
}

// Lag 21 needs at least 22 values to form one product, so 21 values of noise correlate to zero
// everywhere.
TEST(EstimateTempo, SeriesNoLongerThanTheShortestLagGivesTheMiddleLag) {
    EXPECT_EQ(EstimateTempo(RandomSeries(21, 7, 1.0f), kRate), TempoFromLag(181, kRate));
}

TEST(EstimateTempo, EmptySeriesIsReportedAndGivesTheMiddleLag) {
    tavlotest::AssertLog log;
    EXPECT_EQ(EstimateTempo(FloatSeries{}, kRate), TempoFromLag(181, kRate));
    EXPECT_THAT(log.Messages(), ElementsAre("ASSERT FAILED: (env.size() > 0)"));
}

TEST(EstimateTempo, RateWithoutLagsIsReportedAndGivesZero) {
    for (const float rate : {0.0f, -100.0f, std::numeric_limits<float>::quiet_NaN()}) {
        // A fresh log for each rate keeps the messages of one pass out of the next.
        tavlotest::AssertLog log;
        EXPECT_EQ(EstimateTempo(PulseTrain(50, 1000), rate), 0.0f) << rate;
        EXPECT_THAT(log.Messages(), ElementsAre("ASSERT FAILED: (envFS > 0.0f)")) << rate;
    }
}

// The rate is above zero, so the rate check stays silent and the zero result is the only sign that
// no tempo could be found.
TEST(EstimateTempo, RateTooLowForAPositiveLagGivesZero) {
    tavlotest::AssertLog log;
    EXPECT_EQ(EstimateTempo(PulseTrain(2, 100), 0.5f), 0.0f);
    EXPECT_THAT(log.Messages(), IsEmpty());
}

// Squares of values near 1e30 are far beyond the range of float and squares of denormals vanish in
// it. Whatever lag is chosen then, the tempo must still be finite and folded.
TEST(EstimateTempo, ExtremeValuesGiveAFoldedTempo) {
    const float denormal = std::numeric_limits<float>::denorm_min() * 3;
    const FloatSeries inputs[] = {
        RandomSeries(2000, 1, 1e-20f), RandomSeries(2000, 2, 1e30f), FloatSeries(2000, denormal),
        PulseTrain(60, 2000),          FloatSeries(1, 1.0f),         FloatSeries(2, 1e30f),
    };
    for (const FloatSeries& env : inputs) {
        const float tempo = EstimateTempo(env, kRate);
        EXPECT_TRUE(std::isfinite(tempo));
        EXPECT_GE(tempo, 70.0f);
        EXPECT_LE(tempo, 140.0f);
    }
}

TEST(EstimateTempo, RepeatedCallsAgree) {
    const FloatSeries env = RandomSeries(4000, 11, 0.01f);
    EXPECT_EQ(EstimateTempo(env, 22050.0f / 221), EstimateTempo(env, 22050.0f / 221));
}

// The lag comes from the autocorrelation of the series smoothed by the zero-phase 20 Hz low-pass,
// not of the series itself: for noise the two choose different lags.
TEST(EstimateTempo, CorrelatesTheSeriesSmoothedAt20Hz) {
    const TempoLagRange range{21, 342};
    for (const unsigned seed : {1u, 2u, 3u}) {
        const FloatSeries env = RandomSeries(3000, seed, 0.01f);
        const int32_t smoothedLag = ChooseTempoLag(
            TempoAutocorrelation(enginetest::PlainZeroPhase(env, kRate, 20.0f), range), range);
        const int32_t rawLag = ChooseTempoLag(TempoAutocorrelation(env, range), range);
        // Guards the test itself: if both lags gave the same tempo, the comparison after it could
        // not tell whether smoothing took place.
        ASSERT_NE(TempoFromLag(smoothedLag, kRate), TempoFromLag(rawLag, kRate)) << seed;
        EXPECT_EQ(EstimateTempo(env, kRate), TempoFromLag(smoothedLag, kRate)) << seed;
    }
}

}  // namespace
