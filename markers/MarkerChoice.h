// Which hints become markers, and how they are thinned the way editors ask: by kind, by
// strength, by a minimum gap, every Nth beat, moved by an offset, gated where the song is
// near-silent, one marker per video frame.
//
//   MarkerChoice choice;                 // cuts and beats, gate at -60 dBFS, 25 fps
//   choice.minGapSeconds = 0.5;
//   const std::vector<Marker> markers = ChooseSongMarkers(data, songSeconds, choice, &level);
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "datastore/MusicAnalysisData.h"
#include "markers/BeatGrid.h"
#include "markers/FrameRate.h"
#include "markers/Marker.h"
#include "markers/SongLevel.h"

// Hints quieter than this are dropped by default. Generated silence reads -200 (digital
// zero) to -90 dBFS (a dither of +-1), the faintest hits of the measured songs stay above
// -45; see README ("Markers for editors").
inline constexpr double kDefaultSilenceGateDbfs = -60.0;

struct MarkerChoice {
    bool cuts = true;
    bool flashes = false;
    bool beats = true;
    float minStrength = 0;     // markers weaker than this are dropped
    double minGapSeconds = 0;  // of two markers of a kind closer than this, the stronger stays
    int everyNthBeat = 1;      // the grid's beats 0, N, 2N, ...
    double offsetSeconds = 0;  // added to every time; markers moved before 0 are dropped
    // Markers where the song's level (SongLevel) is below this are dropped; nullopt: no gate.
    std::optional<double> silenceGateDbfs = kDefaultSilenceGateDbfs;
    FrameRate fps;  // markers in one frame: the stronger stays
};

// What the markers are chosen from. Times in seconds, strengths 0 to 1, each pair of spans
// of equal length; `grid` null or empty when there are no beats; `level` null when the song's
// sound is not at hand (the gate is then off).
struct MarkerHints {
    std::span<const float> cutTimes;
    std::span<const float> cutStrengths;
    std::span<const float> flashTimes;
    std::span<const float> flashStrengths;
    const BeatGrid* grid = nullptr;
    double songSeconds = 0;
    const SongLevel* level = nullptr;
};

// The chosen markers in time order (at equal times cut, flash, beat), each with its text.
// The cut hint that closes every data file at the song's end marks the end, not a hit, and
// is left out. Markers that cannot sit on a timeline (not finite, past a day) are too.
std::vector<Marker> ChooseMarkers(const MarkerHints& hints, const MarkerChoice& choice);

// The beat grid of a data file: FitBeatGrid over its cut hints and its tempo.
BeatGrid FitSongBeatGrid(const MusicAnalysisData& data, double songSeconds);

// The same from a data file, with the beat grid fitted to its cut hints when beats are asked
// for, or `grid` when given (FitSongBeatGrid of the same data and length, fitted once for
// several choices). `songSeconds` is the song's length (the last cut hint's time when it is
// not known).
std::vector<Marker> ChooseSongMarkers(const MusicAnalysisData& data, double songSeconds,
                                      const MarkerChoice& choice, const SongLevel* level,
                                      const BeatGrid* grid = nullptr);
