// What one song's analysis gives: the data the filter saved, the data file's text as the
// data store wrote it, and the warnings: what the decoder noticed on the way and, last, that
// the song is shorter than a second.
#pragma once

#include <string>
#include <vector>

#include "datastore/MusicAnalysisData.h"

struct AnalysisOutcome {
    MusicAnalysisData data;
    std::string dataFileText;
    std::vector<std::string> warnings;
    bool shortSong = false;  // the last warning says the song is shorter than a second
};
