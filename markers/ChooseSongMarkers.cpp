#include "markers/MarkerChoice.h"

std::vector<Marker> ChooseSongMarkers(const MusicAnalysisData& data, double songSeconds,
                                      const MarkerChoice& choice, const SongLevel* level) {
    BeatGrid grid;
    if (choice.beats)
        grid = FitBeatGrid(data.cutHints.time, data.cutHints.value, data.tempo, songSeconds);
    MarkerHints hints;
    hints.cutTimes = data.cutHints.time;
    hints.cutStrengths = data.cutHints.value;
    hints.flashTimes = data.flashHints.time;
    hints.flashStrengths = data.flashHints.value;
    hints.grid = &grid;
    hints.songSeconds = songSeconds;
    hints.level = level;
    return ChooseMarkers(hints, choice);
}
