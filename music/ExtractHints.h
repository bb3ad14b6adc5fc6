// Hints: times and strengths of the prominent peaks of an envelope.
#pragma once

#include "music/Series.h"

// Appends the hints of env (sampled at envFS) to hintTime and hintValue, which should be
// empty on entry.
void ExtractHints(const FloatSeries& env, float envFS, FloatSeries& hintTime,
                  FloatSeries& hintValue);
