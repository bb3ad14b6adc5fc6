// The options that shape a song's files besides its data: the picture's beat grid, the
// page's sound and markers, the editors' markers. The analysis job follows them; the
// up-to-date record keeps them with each page and marker file, so that a re-run skips a song
// only when every file it asks for is there as it would write it.
#pragma once

#include <vector>

#include "CommandLine.h"
#include "OutputPaths.h"
#include "UpToDateRecord.h"
#include "markers/MarkerChoice.h"
#include "view/ViewPage.h"

struct OutputChoices {
    bool plotBeats = false;                          // the picture also shows the beat grid
    ViewAudioMode viewAudio = ViewAudioMode::kLink;  // for a page (plan.viewFile)
    MarkerChoice viewChoice = DefaultViewChoice();   // what the page marks
    MarkerChoice markerChoice = {};                  // for plan.markerFiles
};

OutputChoices OutputChoicesOf(const CommandLine& line);

// The song's page and its marker files, in that order, each with what shapes it.
std::vector<PlannedOutput> PlannedOutputsOf(const InputPlan& plan, const OutputChoices& choices);
