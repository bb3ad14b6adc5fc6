#include "music/ExtractHints.h"

#include <algorithm>
#include <cstddef>

#include "diagnostics/TavloAssert.h"
#include "music/NormaliseToMax.h"
#include "music/PickPeaks.h"
#include "music/ZeroPhaseLowPass.h"

namespace {

constexpr float kSmoothingCutoff = 20.0f;  // Hz
constexpr float kThresholdDecay = 0.2f;    // seconds per factor e
constexpr float kMinimumGap = 0.2f;        // seconds between peaks

}  // namespace

void ExtractHints(const FloatSeries& env, float envFS, FloatSeries& hintTime,
                  FloatSeries& hintValue) {
    TAVLOASSERT(hintTime.size() == 0);
    TAVLOASSERT(hintValue.size() == 0);

    FloatSeries smoothed;
    ZeroPhaseLowPass(env, envFS, kSmoothingCutoff, smoothed);

    // Forward picking, then the same picking backward in time over the survivors: a peak is
    // kept only when it stands out from what lies on both sides of it.
    FloatSeries forwardPeaks(env.size(), 0.0f);
    PickPeaks(smoothed, forwardPeaks, envFS, kThresholdDecay, kMinimumGap);
    std::reverse(forwardPeaks.begin(), forwardPeaks.end());
    FloatSeries peaks(env.size(), 0.0f);
    PickPeaks(forwardPeaks, peaks, envFS, kThresholdDecay, kMinimumGap);
    std::reverse(peaks.begin(), peaks.end());

    for (std::size_t i = 0; i < peaks.size(); ++i) {
        if (peaks[i] == 0.0f) continue;
        hintTime.push_back(static_cast<float>(double(i) / double(envFS)));
        hintValue.push_back(peaks[i]);
    }
    NormaliseToMax(hintValue);

    TAVLOASSERT(hintTime.size() == hintValue.size());
}
