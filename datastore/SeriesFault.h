// Whether a series can be written: JSON has no numbers for NaN or infinity, and times and
// values of unequal length have no meaning as pairs.
#pragma once

#include <string>

#include "datastore/MusicAnalysisData.h"

// The first reason the series named `name` cannot be written ("cutHints has 2 times but 1
// values", "cutHints.value[3] is not finite"), or an empty string.
std::string SeriesFault(const std::string& name, const TimedSeries& series);
