// Rescales a series in place so that its largest value becomes 1.
#pragma once

#include "music/Series.h"

void NormaliseToMax(FloatSeries& x);
