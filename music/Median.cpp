#include "music/Median.h"

#include <algorithm>

#include "music/OrderedLess.h"

float Median(const FloatSeries& x) {
    // An empty series has no middle element; 0 keeps the caller's arithmetic finite.
    if (x.empty()) return 0.0f;
    FloatSeries sorted(x);
    std::sort(sorted.begin(), sorted.end(), OrderedLess);
    return sorted[sorted.size() / 2];
}
