// What a show is cut and flashed on, chosen from the song's analysis by the markers' rules:
// the beat grid fitted to the cut hints, and the cut hints, beats and flash hints that pass
// the silence gate (a hint where the song is near-silent is no hit, however strong it reads),
// one per video frame. The flashes are thinned further, to the threshold and the rate limit.
//
//   ShowHints hints = ChooseShowHints(song.data, song.seconds, song.level, rate, flashRules);
//   std::vector<Marker> timeline = PlanMarkers(shots, flashes, rate);  // for the project
#pragma once

#include <optional>
#include <vector>

#include "CutPlanner.h"
#include "ShowPlan.h"
#include "datastore/MusicAnalysisData.h"
#include "markers/Marker.h"
#include "markers/SongLevel.h"

struct FlashRules {
    bool on = true;
    double threshold = 0.5;  // the weakest flash hint that flashes
    double perSecond = 2.0;  // at most this many in any second
};

struct ShowHints {
    double beatSeconds = 0;         // the grid's beat; 0 when none could be fitted
    std::vector<TimedValue> cuts;   // cut hints, the song's closing hint left out
    std::vector<TimedValue> beats;  // the grid's beats with their confidence
    std::vector<Marker> flashes;    // the flash markers that become flashes
};

ShowHints ChooseShowHints(const MusicAnalysisData& data, double songSeconds, const SongLevel& level,
                          const FrameRate& rate, const FlashRules& flashes);

// The plan's cuts (each shot's first frame but the first) and flashes as markers at their
// frames' times, with the strengths they were chosen for: the editor's timeline shows where
// the video cuts and flashes.
std::vector<Marker> PlanMarkers(const std::vector<Shot>& shots, const std::vector<Flash>& flashes,
                                const FrameRate& rate);
