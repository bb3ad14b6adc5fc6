// The loudness curve: one point about every half second, each value in [0, 1].
#pragma once

#include <optional>

#include "music/LoudnessScale.h"
#include "music/Series.h"

// The normalisation is the decibel one while the switch file
// "C:\TavloDebug\DecibelLoudnessNormalization.txt" exists (asked anew at each call), the
// rank one otherwise.
void ExtractLoudness(const FloatSeries& env, const float& envFS, FloatSeries& loudnessTime,
                     FloatSeries& loudnessValue);

// The same with the normalisation chosen by the caller; without a choice, as above.
void ExtractLoudness(const FloatSeries& env, const float& envFS,
                     const std::optional<LoudnessScale>& chosen, FloatSeries& loudnessTime,
                     FloatSeries& loudnessValue);
