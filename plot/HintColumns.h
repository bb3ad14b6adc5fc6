// Hint marks reduced to pixel columns, so crowded hints stay readable.
#pragma once

#include <vector>

#include "plot/PlotLayout.h"

// For each of the layout's plotWidth columns the strongest hint that falls in it (strength
// clamped to 0..1), or a negative value where there is none. Hints outside the span or with a
// value that is not a number are left out.
std::vector<float> StrongestHintPerColumn(const std::vector<float>& times,
                                          const std::vector<float>& values,
                                          const PlotLayout& layout);
