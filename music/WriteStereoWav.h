// Converts two float channels in [-1, 1] to 16-bit samples (x 32767, truncated) and writes
// them as a stereo WAV file. Out-of-range values are reported and clamped.
#pragma once

#include <cstdint>

#include "music/Series.h"

// The channels are taken by value: clamping changes only these copies.
void WriteStereoWav(const wchar_t* name, int32_t sampleRate, FloatSeries left, FloatSeries right);
