// Tempo in beats per minute from the first difference of the wide-band envelope.
#pragma once

#include "music/Series.h"

float EstimateTempo(const FloatSeries& env, float envFS);
