// What one song's analysis gives: the data the filter saved, the data file's text as the
// data store wrote it, and what the decoder noticed on the way.
#pragma once

#include <string>
#include <vector>

#include "datastore/MusicAnalysisData.h"

struct AnalysisOutcome {
    MusicAnalysisData data;
    std::string dataFileText;
    std::vector<std::string> warnings;
};
