// What one song's analysis gives: the data the filter saved, the data file's text as the
// data store wrote it, and the warnings: what the decoder noticed on the way and, last, that
// the song is shorter than a second.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datastore/MusicAnalysisData.h"
#include "markers/SongLevel.h"
#include "view/ViewPage.h"

struct AnalysisOutcome {
    MusicAnalysisData data;
    std::string dataFileText;
    std::vector<std::string> warnings;
    bool shortSong = false;  // the last warning says the song is shorter than a second
    double songSeconds = 0;
    // For the song's page (Result.save_view): its peaks and markers, kept while decoding (a few
    // kB a minute of song), and the file it came from, when it came from one.
    std::vector<ViewPeak> viewPeaks;
    std::vector<Marker> viewMarkers;
    std::optional<std::string> sourceFile;
    // The song's level over time, kept as it went through: the markers' silence gate.
    std::shared_ptr<const SongLevel> level;
};
