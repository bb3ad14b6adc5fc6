// The loudness curve: one point about every half second, each value in [0, 1].
#pragma once

#include "music/Series.h"

void ExtractLoudness(const FloatSeries& env, const float& envFS, FloatSeries& loudnessTime,
                     FloatSeries& loudnessValue);
