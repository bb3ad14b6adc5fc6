// What the program prints about each song: the summary, or the data file as one JSON line.
#pragma once

#include <string>

#include "AnalysisJob.h"
#include "OutputPaths.h"

// A few lines ending in a newline: the song's length and tempo, the number of hints and
// loudness points, the time taken, any conversion of the audio and where the files went.
std::string SummaryText(const InputPlan& plan, const JobResult& result);

// The data file's JSON on one line (with a newline); the text as written when it is not JSON.
std::string JsonLine(const JobResult& result);
