#include <algorithm>
#include <span>

#include "view/ViewPage.h"

std::vector<GridBeat> ViewBeatGrid(const MusicAnalysisData& data, double songSeconds) {
#ifdef TAVLO_VIEW_BEAT_GRID
    const std::size_t count = std::min(data.cutHints.time.size(), data.cutHints.value.size());
    return FitBeatGrid(std::span(data.cutHints.time).first(count),
                       std::span(data.cutHints.value).first(count), data.tempo, songSeconds)
        .beats;
#else
    // The beat grid's fit is not part of this build yet.
    (void)data;
    (void)songSeconds;
    return {};
#endif
}
