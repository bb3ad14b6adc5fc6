#include "music/NormaliseToMax.h"

#include <cmath>
#include <cstddef>

#include "diagnostics/TavloAssert.h"

namespace {

// The largest value of x (the first of equal ones); false, after a report, when x is empty.
bool LargestValue(const FloatSeries& x, float& xMax) {
    const std::ptrdiff_t len = static_cast<std::ptrdiff_t>(x.size());
    TAVLOASSERT(len > 0);
    if (len == 0) return false;
    xMax = x[0];
    for (std::ptrdiff_t i = 1; i < len; ++i) {
        if (x[i] > xMax) xMax = x[i];
    }
    return true;
}

}  // namespace

void NormaliseToMax(FloatSeries& x) {
    TAVLOASSERT(x.size() > 0);
    float xMax = 0.0f;
    if (!LargestValue(x, xMax)) return;
    TAVLOASSERT(xMax >= 0.0f);
    if (!(xMax > 0.0f)) return;

    const float scale = static_cast<float>(1.0 / double(xMax));
    // Below about 2^-128 the reciprocal overflows the float range; the double one still gives
    // every value its share instead of inf (and NaN for zeros).
    const double factor = std::isinf(scale) ? 1.0 / double(xMax) : double(scale);
    for (float& v : x) {
        v = static_cast<float>(double(v) * factor);
        if (v > 1.0f) v = 1.0f;
        if (v < 0.0f) v = 0.0f;
    }
}
