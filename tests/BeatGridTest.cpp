// The beat grid fitted to cut hints laid out as the analysis lays them: on the 10 ms envelope
// grid, a little behind the onsets, strong on the kicks, weaker on the snares, weak on hats
// between the beats; with the tempo as the data file reads it (folded into 70-140 BPM, a
// whole number of envelope steps, sometimes a related tempo).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "markers/BeatGrid.h"

namespace {

constexpr double kEnvelopeStep = 0.01;  // seconds
constexpr double kHintLag = 0.018;      // seconds behind the onset, as on drums

struct Hints {
    std::vector<float> time;
    std::vector<float> strength;

    void Add(double seconds, double value) {
        time.push_back(static_cast<float>(std::round(seconds / kEnvelopeStep) * kEnvelopeStep));
        strength.push_back(static_cast<float>(value));
    }
};

// The true beat k at first + k * 60 / bpm.
struct Track {
    double bpm = 120;
    double first = 0.3;  // seconds
    double seconds = 60;
    double offbeat = 0;  // strength of a hat hint between beats, 0 for none
    double swing = 0;    // share of the beat by which the hat is late
    double Period() const { return 60.0 / bpm; }
};

// Kick (1.0 and 0.9) and snare (0.6) hints on the beats, the hat between them; the
// closing hint at the song's end, as every data file has it.
Hints HintsOf(const Track& track) {
    Hints hints;
    for (int k = 0;; ++k) {
        const double beat = track.first + k * track.Period();
        if (beat >= track.seconds - 0.3) break;
        hints.Add(beat + kHintLag, k % 2 == 1 ? 0.6 : k % 4 == 0 ? 1.0 : 0.9);
        if (track.offbeat > 0)
            hints.Add(beat + (0.5 + track.swing) * track.Period() + kHintLag, track.offbeat);
    }
    hints.Add(track.seconds, 1.0);
    return hints;
}

// The largest distance from a true beat (with the hints' lag) to the nearest grid beat, over
// the whole song: a grid that drifts, or lies between the beats, shows here.
double WorstMiss(const Track& track, const BeatGrid& grid) {
    double worst = 0;
    for (int k = 0;; ++k) {
        const double beat = track.first + k * track.Period() + kHintLag;
        if (beat >= track.seconds - 0.3) break;
        double nearest = std::numeric_limits<double>::infinity();
        for (const GridBeat& b : grid.beats) nearest = std::min(nearest, std::abs(b.time - beat));
        worst = std::max(worst, nearest);
    }
    return worst;
}

struct LevelCase {
    std::string name;
    Track track;
    float readTempo;  // as the data file would have it
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class BeatGridLevel : public testing::TestWithParam<LevelCase> {};

TEST_P(BeatGridLevel, GridLiesOnTheBeatOverTheWholeSong) {
    const LevelCase& c = GetParam();
    const Hints hints = HintsOf(c.track);
    const BeatGrid grid = FitBeatGrid(hints.time, hints.strength, c.readTempo, c.track.seconds);

    // The hints lie within half an envelope step of beat + lag, so a grid through them lies
    // as close; one that drifts by 2e-5 of a period misses by more over 300 s.
    EXPECT_NEAR(grid.periodSeconds, c.track.Period(), 2e-5 * c.track.Period());
    EXPECT_LT(WorstMiss(c.track, grid), 0.006);
    // One grid beat per beat: a grid at twice the beat has twice as many.
    const double expected = std::ceil((c.track.seconds - grid.phaseSeconds) / c.track.Period());
    EXPECT_NEAR(double(grid.beats.size()), expected, 1.0);
}

INSTANTIATE_TEST_SUITE_P(ReadTempos, BeatGridLevel,
                         testing::Values(
                             // A 300 s song at 120 BPM read at a neighbouring lag (49 steps): laid
                             // at the read tempo the grid would be 6 s off by the end.
                             LevelCase{"Lag49", {120, 0.31, 300}, 122.44898f},
                             LevelCase{"Lag51", {120, 0.05, 200, 0.2}, 117.64706f},
                             LevelCase{"HalfRead", {60, 0.7, 90, 0.25}, 120.0f},
                             LevelCase{"DoubleRead", {200, 0.12, 120, 0.2}, 100.0f},
                             LevelCase{"Folded150", {150, 0.4, 60, 0.3}, 75.0f},
                             LevelCase{"TwoThirdsRead", {126, 0.2, 120, 0.25}, 83.916084f},
                             LevelCase{"FourThirdsRead", {90, 0.5, 60}, 120.0f},
                             LevelCase{"ThreeHalvesRead", {80, 0.25, 60, 0.2}, 120.0f},
                             LevelCase{"SwungHats", {100, 0.33, 60, 0.3, 1.0 / 6}, 100.0f},
                             LevelCase{"LoudHatsNotFollowed", {110, 0.1, 60, 0.33}, 109.09091f}),
                         [](const testing::TestParamInfo<LevelCase>& info) {
                             return info.param.name;
                         });

TEST(BeatGrid, PhaseIsTheFirstBeatAndBeatsRunInOrderToTheEnd) {
    const Track track{96, 1.9, 40, 0.2};
    const Hints hints = HintsOf(track);
    const BeatGrid grid = FitBeatGrid(hints.time, hints.strength, 96.0f, track.seconds);

    ASSERT_FALSE(grid.beats.empty());
    EXPECT_GE(grid.phaseSeconds, 0.0);
    EXPECT_LT(grid.phaseSeconds, grid.periodSeconds);
    EXPECT_DOUBLE_EQ(grid.beats.front().time, grid.phaseSeconds);
    for (std::size_t i = 1; i < grid.beats.size(); ++i)
        EXPECT_NEAR(grid.beats[i].time - grid.beats[i - 1].time, grid.periodSeconds, 1e-9);
    EXPECT_LT(grid.beats.back().time, track.seconds);
    EXPECT_GE(grid.beats.back().time + grid.periodSeconds, track.seconds);
}

TEST(BeatGrid, AnIntroOffTheBeatDoesNotSetThePhase) {
    // 50 s of hints on the off-beat eighths alone (a riff before the drums come in), then
    // the drums: the grid still lies on the drums' beat, at the beat's rate.
    const Track track{96, 0.2, 150};
    const Track drums{96, 0.2 + 80 * track.Period(), 150};
    Hints hints;
    for (int k = 0; k < 80; ++k)
        hints.Add(track.first + (k + 0.5) * track.Period() + kHintLag, 0.5);
    const Hints drumHints = HintsOf(drums);
    hints.time.insert(hints.time.end(), drumHints.time.begin(), drumHints.time.end());
    hints.strength.insert(hints.strength.end(), drumHints.strength.begin(),
                          drumHints.strength.end());
    const BeatGrid grid = FitBeatGrid(hints.time, hints.strength, 96.0f, track.seconds);
    EXPECT_NEAR(grid.periodSeconds, track.Period(), 2e-5 * track.Period());
    EXPECT_LT(WorstMiss(drums, grid), 0.006);
}

TEST(BeatGrid, ConfidenceFollowsTheSupportingHint) {
    // Beats 40 to 59 have no hint (a break), beat 10's kick is 30 ms late.
    const Track track{120, 0.3, 60};
    Hints hints;
    for (int k = 0; k < 110; ++k) {
        if (k >= 40 && k < 60) continue;
        const double late = k == 10 ? 0.03 : 0.0;
        hints.Add(track.first + k * track.Period() + kHintLag + late, k % 2 == 1 ? 0.6 : 1.0);
    }
    hints.Add(track.seconds, 1.0);
    const BeatGrid grid = FitBeatGrid(hints.time, hints.strength, 120.0f, track.seconds);
    ASSERT_NEAR(grid.periodSeconds, track.Period(), 1e-4);
    ASSERT_EQ(grid.beats.size(), 120u);

    for (int k = 0; k < 110; ++k) {
        const float confidence = grid.beats[k].confidence;
        if (k >= 40 && k < 60)
            EXPECT_EQ(confidence, 0.0f) << "beat " << k;
        else if (k == 10)
            EXPECT_LT(confidence, 0.8f) << "beat " << k;
        else if (k % 2 == 1)
            EXPECT_NEAR(confidence, 0.6f, 0.05f) << "beat " << k;
        else
            EXPECT_GT(confidence, 0.95f) << "beat " << k;
    }
    for (std::size_t k = 110; k < grid.beats.size(); ++k) EXPECT_EQ(grid.beats[k].confidence, 0.0f);
}

struct EmptyCase {
    std::string name;
    std::vector<float> times, strengths;
    float tempo;
    double seconds;
};

void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.name; }

class BeatGridEmpty : public testing::TestWithParam<EmptyCase> {};

TEST_P(BeatGridEmpty, NothingToFit) {
    const EmptyCase& c = GetParam();
    const BeatGrid grid = FitBeatGrid(c.times, c.strengths, c.tempo, c.seconds);
    EXPECT_EQ(grid.periodSeconds, 0.0);
    EXPECT_EQ(grid.phaseSeconds, 0.0);
    EXPECT_TRUE(grid.beats.empty());
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Inputs, BeatGridEmpty,
    testing::Values(
        EmptyCase{"NoHints", {}, {}, 120.0f, 30},
        EmptyCase{"OnlyTheClosingHint", {30.0f}, {1.0f}, 120.0f, 30},
        EmptyCase{"SilentSongDefaults", {0.0f, 30.0f}, {1.0f, 1.0f}, 0.0f, 30},
        EmptyCase{"NaNTempo", {1.0f, 1.5f}, {1.0f, 1.0f}, kNaN, 30},
        EmptyCase{"NegativeTempo", {1.0f, 1.5f}, {1.0f, 1.0f}, -120.0f, 30},
        EmptyCase{"NoLength", {1.0f, 1.5f}, {1.0f, 1.0f}, 120.0f, 0},
        EmptyCase{"NaNLength", {1.0f, 1.5f}, {1.0f, 1.0f}, 120.0f, kNaN},
        EmptyCase{"BogusLength", {1.0f, 1.5f}, {1.0f, 1.0f}, 120.0f, 1e12},
        EmptyCase{
            "UnusableHints", {kNaN, -1.0f, 2.0f, 40.0f}, {1.0f, 1.0f, 0.0f, 1.0f}, 120.0f, 30}),
    [](const testing::TestParamInfo<EmptyCase>& info) { return info.param.name; });

TEST(BeatGrid, UnusableHintsAmongGoodOnesAreLeftOut) {
    const Track track{120, 0.3, 30};
    Hints hints = HintsOf(track);
    hints.time.insert(hints.time.begin() + 5, {kNaN, 7.77f});
    hints.strength.insert(hints.strength.begin() + 5, {1.0f, kNaN});
    hints.strength.push_back(1.0f);  // one strength more than times: the extra is not read
    const BeatGrid grid = FitBeatGrid(hints.time, hints.strength, 120.0f, track.seconds);
    EXPECT_NEAR(grid.periodSeconds, track.Period(), 2e-5 * track.Period());
    EXPECT_LT(WorstMiss(track, grid), 0.006);
}

}  // namespace
