// A beat grid fitted to a song's cut hints, for editors that snap to beats.
//
//   const BeatGrid grid = FitBeatGrid(cutTimes, cutStrengths, data.tempo, songSeconds);
//   for (const GridBeat& beat : grid.beats) AddMarker(beat.time, beat.confidence);
//
// The data file's tempo is folded into 70-140 BPM and quantised by the envelope's 10 ms step,
// so a grid laid at that tempo drifts by seconds over a song. The fit refines the period
// around the tempo and its simple ratios (2, 1/2, 3/2, 2/3, 4/3, 3/4), so that a song whose
// tempo reads wrong still gets the beat a listener taps, then its phase, and judges every
// beat by how well a hint supports it. The grid is an export: the data file is not changed.
#pragma once

#include <span>
#include <vector>

#include "markers/GridBeat.h"

struct BeatGrid {
    double periodSeconds = 0;     // the fitted beat period; 0 when nothing could be fitted
    double phaseSeconds = 0;      // the time of the first beat, in [0, periodSeconds)
    std::vector<GridBeat> beats;  // from the first beat to the song's end, in time order
};

// `hintTimes` and `hintStrengths` are the data file's cut hints (seconds, 0 to 1), of equal
// length and in time order; `tempo` the data file's tempo in BPM; `songSeconds` the song's
// length. A song without hints, or with a tempo of 0, gets an empty grid.
BeatGrid FitBeatGrid(std::span<const float> hintTimes, std::span<const float> hintStrengths,
                     float tempo, double songSeconds);
