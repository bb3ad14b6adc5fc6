#include "markers/BeatGrid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "markers/BeatGridFit.h"

namespace {

// The read tempo, and the simple ratios by which the beat a listener taps can differ from
// it: the tempo is folded into 70-140 BPM, and a steady pulse whose beat is not close to a
// whole number of envelope steps can read as two thirds or three quarters of it.
constexpr double kTempoRatios[] = {1.0, 2.0, 0.5, 1.5, 2.0 / 3.0, 4.0 / 3.0, 0.75};
// Share of a candidate period searched on either side of it: the read tempo is a whole
// number of 10 ms envelope steps, and one step is 2.3% of a beat at 140 BPM.
constexpr double kPeriodReach = 0.03;
constexpr double kSearchSeconds = 10.0;        // the stretch over which the search judges periods
constexpr double kSlowestBeat = 60.0 / 30.0;   // seconds (30 BPM)
constexpr double kFastestBeat = 60.0 / 300.0;  // seconds (300 BPM)
// A hint this close to the song's end is the closing hint every data file ends with, which
// marks the end rather than an onset.
constexpr double kClosingHintSeconds = 0.005;
constexpr double kMaxBeats = 1e7;  // about 23 days at 300 BPM: beyond it the length is bogus

// The hints a grid can rest on: finite, in the song, not the closing hint, with a strength
// above 0 (at most 1), in time order.
std::vector<BeatHint> UsableHints(std::span<const float> hintTimes,
                                  std::span<const float> hintStrengths, double songSeconds) {
    std::vector<BeatHint> hints;
    const std::size_t count = std::min(hintTimes.size(), hintStrengths.size());
    for (std::size_t i = 0; i < count; ++i) {
        const double time = hintTimes[i], strength = hintStrengths[i];
        if (!(time >= 0 && time < songSeconds - kClosingHintSeconds)) continue;
        if (!(strength > 0)) continue;
        hints.push_back({time, std::min(strength, 1.0)});
    }
    std::stable_sort(hints.begin(), hints.end(),
                     [](const BeatHint& a, const BeatHint& b) { return a.time < b.time; });
    return hints;
}

}  // namespace

BeatGrid FitBeatGrid(std::span<const float> hintTimes, std::span<const float> hintStrengths,
                     float tempo, double songSeconds) {
    BeatGrid grid;
    if (!(tempo > 0) || !std::isfinite(tempo) || !(songSeconds > 0) || !std::isfinite(songSeconds))
        return grid;
    const std::vector<BeatHint> hints = UsableHints(hintTimes, hintStrengths, songSeconds);
    if (hints.empty()) return grid;

    // Every candidate is fitted over the whole song; the one that explains the hints best
    // is the beat. On a tie the earlier ratio, nearer the read tempo, stays.
    const Stretch searched = BusiestStretch(hints, kSearchSeconds);
    BeatLine best;
    double bestScore = -1;
    for (const double ratio : kTempoRatios) {
        const double period = 60.0 / (double(tempo) * ratio);
        if (period < kFastestBeat || period > kSlowestBeat) continue;
        BeatLine line = SearchBeatPeriod(hints, period * (1 - kPeriodReach),
                                         period * (1 + kPeriodReach), searched);
        line = FitBeatLine(hints, line, searched);
        const double score = ScoreBeatLevel(hints, line);
        if (score > bestScore) {
            bestScore = score;
            best = line;
        }
    }
    if (!(best.period > 0) || songSeconds / best.period > kMaxBeats) return grid;

    grid.periodSeconds = best.period;
    grid.phaseSeconds = best.phase - best.period * std::floor(best.phase / best.period);
    if (grid.phaseSeconds >= best.period) grid.phaseSeconds = 0;
    for (double k = 0;; ++k) {
        const double time = grid.phaseSeconds + k * best.period;
        if (time >= songSeconds) break;
        grid.beats.push_back({time, 0.0f});
    }
    RateBeats(hints, best.period, grid.beats);
    return grid;
}
