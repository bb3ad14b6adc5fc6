// What the program prints about each song: the summary, or one JSON line.
#pragma once

#include <string>

#include "AnalysisJob.h"
#include "OutputPaths.h"

// Why a video found by -r is skipped, in its note and its JSON line's "skipped".
inline constexpr const char* kNoSoundTrackNote = "no sound track";

// A few lines ending in a newline: the song's length and tempo, the number of hints and
// loudness points, the time taken, any conversion of the audio and where the files went.
std::string SummaryText(const InputPlan& plan, const JobResult& result);

// One JSON object on one line (with a newline): "input" (the path as given, every byte that
// is not UTF-8 as U+FFFD; "standard input" is "-", the demo song "demo song"), "inputBytes"
// (the path's bytes in hex, only for a path that is not UTF-8), then the data file's members
// in its order, or, for an input that failed, "error" (why, without the input's name), or,
// for a video found by -r without a sound track, "skipped" ("no sound track").
std::string JsonLine(const InputPlan& plan, const JobResult& result);
