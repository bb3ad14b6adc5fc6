// Ascending order of floats that stays a strict weak order when NaNs are present (they go first,
// all equivalent), so that sorting a series with a NaN in it cannot misbehave. For numbers it is
// the plain a < b.
#pragma once

#include <cmath>

inline bool OrderedLess(float a, float b) {
    if (std::isnan(a)) return !std::isnan(b);
    return a < b;
}
