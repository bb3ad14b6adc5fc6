// Zero-phase low-pass smoothing: one Butterworth section run forward, then backward over its
// own output, so that the smoothing delays nothing.
#pragma once

#include "music/Series.h"

// smoothed becomes input.size() values. Both passes start from a zero state; the ends are not
// padded.
void ZeroPhaseLowPass(const FloatSeries& input, const float& fs, const float& cutoff,
                      FloatSeries& smoothed);
