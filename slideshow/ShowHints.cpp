/*
 * Turns the song's analysis into the material a show is planned from, and the finished plan back
 * into editor markers. ChooseShowHints fits one beat grid and runs the marker choice over the same
 * hints separately for cuts, beats and flashes; PlanMarkers later reads the planned shots and
 * flashes, not the hints.
 */
#include "ShowHints.h"

#include <algorithm>

#include "markers/BeatGrid.h"
#include "markers/MarkerChoice.h"

namespace {

std::vector<TimedValue> Values(const std::vector<Marker>& markers) {
    std::vector<TimedValue> values;
    for (const Marker& marker : markers) values.push_back({marker.time, marker.strength});
    return values;
}

}  // namespace

ShowHints ChooseShowHints(const MusicAnalysisData& data, double songSeconds, const SongLevel& level,
                          const FrameRate& rate, const FlashRules& rules) {
    const BeatGrid grid =
        FitBeatGrid(data.cutHints.time, data.cutHints.value, data.tempo, songSeconds);
    // Holds pointers to `grid` and `level`, so both must outlive the ChooseMarkers calls below.
    const MarkerHints hints{data.cutHints.time,
                            data.cutHints.value,
                            data.flashHints.time,
                            data.flashHints.value,
                            &grid,
                            songSeconds,
                            &level};
    // Each kind chosen alone: in one choice a beat would push a cut off its frame.
    MarkerChoice only;
    only.fps = rate;
    only.cuts = only.beats = only.flashes = false;
    MarkerChoice cuts = only, beats = only, flashes = only;
    cuts.cuts = true;
    beats.beats = true;
    flashes.flashes = rules.on;
    flashes.minStrength = float(rules.threshold);
    // A rate limit becomes a minimum distance: 2 per second gives 0.5 s between flashes. Zero or
    // less means no minimum.
    flashes.minGapSeconds = rules.perSecond > 0 ? 1.0 / rules.perSecond : 0.0;

    ShowHints show;
    show.beatSeconds = grid.periodSeconds;
    show.cuts = Values(ChooseMarkers(hints, cuts));
    show.beats = Values(ChooseMarkers(hints, beats));
    if (rules.on) show.flashes = ChooseMarkers(hints, flashes);
    return show;
}

std::vector<Marker> PlanMarkers(const std::vector<Shot>& shots, const std::vector<Flash>& flashes,
                                const FrameRate& rate) {
    std::vector<Marker> markers;
    for (const Shot& shot : shots) {
        // The shot at frame 0 opens the video; nothing is cut there.
        if (shot.firstFrame == 0) continue;
        const float strength = float(shot.cutStrength);
        markers.push_back({rate.SecondsAt(shot.firstFrame), MarkerKind::cut, strength,
                           MarkerText(MarkerKind::cut, strength)});
    }
    for (const Flash& flash : flashes) {
        const float strength = float(flash.strength);
        markers.push_back({rate.SecondsAt(flash.firstFrame), MarkerKind::flash, strength,
                           MarkerText(MarkerKind::flash, strength)});
    }
    // Cuts were added first and the sort is stable, so a cut precedes a flash at the same time.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const Marker& a, const Marker& b) { return a.time < b.time; });
    return markers;
}
