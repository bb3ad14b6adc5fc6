/*
 * Scans the series once, comparing each interior sample with a threshold that decays at every step
 * and jumps to any sample above it, peak or not. Strict local maxima that raise it go into y,
 * subject to the gap from the last accepted peak.
 */
#include "music/PickPeaks.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "diagnostics/TavloAssert.h"
#include "music/TruncateToInt32.h"

void PickPeaks(const FloatSeries& x, FloatSeries& y, float sr, float tau, float gap) {
    const std::ptrdiff_t len = static_cast<std::ptrdiff_t>(x.size());
    TAVLOASSERT(len > 0);
    TAVLOASSERT(x.size() == y.size());
    TAVLOASSERT(gap >= 0.0f);
    TAVLOASSERT(tau > 0.0f);
    TAVLOASSERT(sr > 10 && sr < 100000);

    const float decayMult =
        static_cast<float>(std::exp(double(static_cast<float>(-1.0 / (double(sr) * double(tau))))));
    TAVLOASSERT(decayMult > 0 && decayMult < 1.0f);

    const int32_t gapSamples = TruncateToInt32(double(sr) * double(gap));

    // Clears y before x is read, so the two must be different series.
    y.assign(x.size(), 0.0f);
    if (len == 0) return;  // nothing to read, not even the threshold's start

    float threshold = x[0];
    bool havePeak = false;
    std::ptrdiff_t peakIndex = 0;
    float peakValue = 0.0f;
    for (std::ptrdiff_t i = 1; i < len - 1; ++i) {
        threshold = static_cast<float>(double(threshold) * double(decayMult));
        const float v = x[i];
        if (!(v > threshold)) continue;
        threshold = v;
        // Strict on both sides, so a plateau of equal values gives no peak, though it has raised
        // the threshold.
        if (!(v > x[i - 1] && v > x[i + 1])) continue;
        // Within the gap after a peak only a higher one counts; the earlier one stays.
        if (!havePeak || i - peakIndex >= gapSamples || v > peakValue) {
            y[i] = v;
            havePeak = true;
            peakIndex = i;
            peakValue = v;
        }
    }
}
