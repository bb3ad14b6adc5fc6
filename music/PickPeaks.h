// Peak picking with a decaying threshold and a minimum gap between peaks.
#pragma once

#include "music/Series.h"

// y becomes x.size() values: 0.0 except at the accepted peaks, where it holds the x value.
void PickPeaks(const FloatSeries& x, FloatSeries& y, float sr, float tau, float gap);
