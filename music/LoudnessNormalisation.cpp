/*
 * Samples the smoothed envelope at a fixed step and rescales the points to values from 0 to 1, by
 * either of two methods. The rank method looks only at the order of the values, so the size of a
 * loudness jump is lost; the decibel method keeps relative distances around the median. Both take
 * their times from PointTime, and neither depends on the other.
 */
#include "music/LoudnessNormalisation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "diagnostics/TavloAssert.h"
#include "music/Median.h"
#include "music/OrderedLess.h"

namespace {

// A single point has no spread to rank against; it sits in the middle, as the decibel
// normalisation puts it.
constexpr float kSinglePointRank = 0.5f;

struct LoudnessPoint {
    float time;
    float value;
};

float PointTime(std::size_t i, float envFS) {
    return static_cast<float>(double(i) / double(envFS));
}

}  // namespace

void RankNormaliseLoudness(const FloatSeries& smoothed, float envFS, int32_t dsFactor,
                           FloatSeries& loudnessTime, FloatSeries& loudnessValue) {
    if (dsFactor <= 0) return;  // no step to sample with
    std::vector<LoudnessPoint> points;
    // An upper bound on the count: 10 values at step 4 give points at 0, 4 and 8, and 10 / 4 + 1 =
    // 3.
    points.reserve(smoothed.size() / static_cast<std::size_t>(dsFactor) + 1);
    for (std::size_t i = 0; i < smoothed.size(); i += static_cast<std::size_t>(dsFactor)) {
        points.push_back({PointTime(i, envFS), smoothed[i]});
    }
    const std::size_t m = points.size();

    // Stable, so that of equal values the earlier point gets the lower rank.
    std::stable_sort(points.begin(), points.end(),
                     [](const LoudnessPoint& a, const LoudnessPoint& b) {
                         return OrderedLess(a.value, b.value);
                     });
    // With no points m - 1 wraps around, but the loop that would use the result does not run.
    const float lastRank = static_cast<float>(m - 1);
    for (std::size_t k = 0; k < m; ++k) {
        // The rank overwrites the value: 3, 1, 2 in time order become 1, 0, 0.5.
        points[k].value = m > 1 ? static_cast<float>(k) / lastRank : kSinglePointRank;
    }
    // Ranking has put the points in order of loudness; this brings them back into order of time.
    std::sort(points.begin(), points.end(), [](const LoudnessPoint& a, const LoudnessPoint& b) {
        return OrderedLess(a.time, b.time);
    });

    loudnessTime.assign(m, 0.0f);
    loudnessValue.assign(m, 0.0f);
    for (std::size_t k = 0; k < m; ++k) {
        loudnessTime[k] = points[k].time;
        loudnessValue[k] = points[k].value;
    }
}

void DecibelNormaliseLoudness(const FloatSeries& smoothed, float envFS, int32_t dsFactor,
                              FloatSeries& loudnessTime, FloatSeries& loudnessValue) {
    if (dsFactor <= 0) return;  // no step to sample with
    WriteDebugLog(__FILE__, __LINE__, "", "*** USING DECIBEL LOUDNESS NORMALIZATION ***");

    for (std::size_t i = 0; i < smoothed.size(); i += static_cast<std::size_t>(dsFactor)) {
        loudnessTime.push_back(PointTime(i, envFS));
        const float power = smoothed[i];
        // The envelope holds smoothed squares, hence the root. Anything not above zero, including
        // NaN, becomes 0 and never reaches the square root.
        loudnessValue.push_back(power > 0.0f ? static_cast<float>(std::sqrt(double(power))) : 0.0f);
    }
    if (loudnessValue.empty()) return;

    // The smallest normal float keeps the logarithm of a silent point finite.
    const double floor = std::ldexp(1.0, -126);
    for (float& v : loudnessValue) {
        // A silent point becomes 2^-126, which comes out at about -379.3 below.
        const float lifted = static_cast<float>(double(v) + floor);
        const float lg = static_cast<float>(std::log10(double(lifted)));
        v = static_cast<float>(10.0 * double(lg));
    }

    const float medianLoud = Median(loudnessValue);
    float maxLoud = loudnessValue[0];
    for (const float v : loudnessValue) {
        if (v > maxLoud) maxLoud = v;
    }
    TAVLOASSERT(maxLoud >= medianLoud);

    // When the median equals the maximum, as with a single point, the span would be 0 and the
    // division meaningless.
    if (medianLoud < maxLoud) {
        const double span = double(maxLoud) - double(medianLoud);
        for (float& v : loudnessValue) {
            // With a median of -30 and a maximum of -20, -20 maps to 1, -30 to 0.5 and -35 to
            // 0.25, while -45 gives -0.25 and is raised to 0.
            v = static_cast<float>(((double(v) - double(medianLoud)) * 0.5) / span + 0.5);
            if (v < 0.0f) v = 0.0f;
        }
    } else {
        std::fill(loudnessValue.begin(), loudnessValue.end(), 0.5f);
    }
}
