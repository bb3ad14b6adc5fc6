/*
 * Collects a song's markers with one ChooseSongMarkers call per wanted kind, merged by time, and
 * makes the choices that say which kinds are wanted.
 */
#include <algorithm>

#include "view/ViewPage.h"

std::vector<Marker> ChooseViewMarkers(const MusicAnalysisData& data, double songSeconds,
                                      const MarkerChoice& choice, const SongLevel* level,
                                      const BeatGrid* grid) {
    std::vector<Marker> markers;
    for (const MarkerKind kind : {MarkerKind::cut, MarkerKind::flash, MarkerKind::beat}) {
        // The other settings stay as the caller gave them; a kind the caller turned off leaves no
        // flag set and is skipped.
        MarkerChoice alone = choice;
        alone.cuts = choice.cuts && kind == MarkerKind::cut;
        alone.flashes = choice.flashes && kind == MarkerKind::flash;
        alone.beats = choice.beats && kind == MarkerKind::beat;
        if (!alone.cuts && !alone.flashes && !alone.beats) continue;
        for (Marker& marker : ChooseSongMarkers(data, songSeconds, alone, level, grid))
            markers.push_back(std::move(marker));
    }
    // Stable, so markers of equal time keep the loop's order: a cut and a beat both at 2.0 s stay
    // cut first.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const Marker& a, const Marker& b) { return a.time < b.time; });
    return markers;
}

MarkerChoice DefaultViewChoice() {
    MarkerChoice choice;
    choice.cuts = true;
    choice.flashes = true;
    choice.beats = true;
    return choice;
}

MarkerChoice ViewChoice(const MarkerChoice& editors, bool kindsChosen) {
    MarkerChoice choice = editors;
    // Without an explicit selection of kinds, the editors' flags are overruled and all three are
    // on.
    if (!kindsChosen) choice.cuts = choice.flashes = choice.beats = true;
    choice.offsetSeconds = 0;
    return choice;
}
