// The steps of the beat grid's fit, which FitBeatGrid (BeatGrid.cpp) puts together:
//
//   1. SearchBeatPeriod: for each period the tempo suggests, the period near it and the phase
//      that put the most hint strength close to grid lines, over the song's busiest stretch
//      (BusiestStretch: an intro or a break without drums says little of the beat);
//   2. FitBeatLine: least squares over the hints near the lines, the stretch widened each time
//      up to the whole song, so that the period is exact enough not to drift;
//   3. ScoreBeatLevel: which of the fitted grids is the beat: the one that best explains the
//      hints, strong hints on its lines and no lines without them;
//   4. RateBeats: every beat's confidence from the hint that supports it.
#pragma once

#include <span>
#include <vector>

#include "markers/GridBeat.h"

// A cut hint as the fit uses it: time in seconds, strength above 0 and at most 1.
struct BeatHint {
    double time = 0;
    double strength = 0;
};

// The grid lines phase + k * period for every whole k.
struct BeatLine {
    double period = 0;
    double phase = 0;
};

// The stretch of `seconds` (or the whole song, when shorter) that holds the most hint strength.
struct Stretch {
    double from = 0;
    double until = 0;
};
Stretch BusiestStretch(std::span<const BeatHint> hints, double seconds);

// How close a hint must lie to a line to count for it, in seconds: at most 50 ms, and at
// most a fifth of the period, so that the lines of a fast grid do not reach between beats.
double BeatMatchSeconds(double period);

// The period within [lowPeriod, highPeriod] and its phase that gather the most hint
// strength near their lines, judged over the hints in `judged` (hints in time order). Steps
// through the periods finely enough that neighbouring periods part by only a few
// milliseconds over that stretch.
BeatLine SearchBeatPeriod(std::span<const BeatHint> hints, double lowPeriod, double highPeriod,
                          Stretch judged);

// Refines `start` by weighted least squares (strength as weight) over the hints near its
// lines, first over the stretch the search judged, then over that stretch widened by twice
// its length on either side (five times as long: the period found over a stretch is exact
// enough for the lines to stay within a few ms of the beats over it), and so on until it
// covers every hint. Keeps `start` where no hint lies near it.
BeatLine FitBeatLine(std::span<const BeatHint> hints, BeatLine start, Stretch searched);

// A weighted F-measure of the lines against the hints, between the first and the last hint:
// precision is the mean strength of the hint at each line (0 where none is near), recall the
// share of all hint strength that lies near a line. A grid at twice the beat halves its
// precision with lines on weak subdivisions or none; one at half the beat loses the recall
// of the hints between its lines.
double ScoreBeatLevel(std::span<const BeatHint> hints, BeatLine line);

// Sets every beat's confidence: the strength of the nearest hint within the match distance,
// relative to the grid's well supported beats (capped at 1), lowered as the hint lies
// farther from the beat; 0 where no hint is near.
void RateBeats(std::span<const BeatHint> hints, double period, std::vector<GridBeat>& beats);
