/*
 * Gathers a song's analysis data into the hints ChooseMarkers works on, fitting a beat grid first
 * when beats are wanted and the caller passed none.
 */
#include "markers/MarkerChoice.h"

BeatGrid FitSongBeatGrid(const MusicAnalysisData& data, double songSeconds) {
    return FitBeatGrid(data.cutHints.time, data.cutHints.value, data.tempo, songSeconds);
}

std::vector<Marker> ChooseSongMarkers(const MusicAnalysisData& data, double songSeconds,
                                      const MarkerChoice& choice, const SongLevel* level,
                                      const BeatGrid* grid) {
    BeatGrid fitted;
    if (choice.beats && grid == nullptr) fitted = FitSongBeatGrid(data, songSeconds);
    MarkerHints hints;
    hints.cutTimes = data.cutHints.time;
    hints.cutStrengths = data.cutHints.value;
    hints.flashTimes = data.flashHints.time;
    hints.flashStrengths = data.flashHints.value;
    // With beats off and no grid passed, this is the empty `fitted`, so the pointer is never null.
    hints.grid = grid != nullptr ? grid : &fitted;
    hints.songSeconds = songSeconds;
    hints.level = level;
    return ChooseMarkers(hints, choice);
}
