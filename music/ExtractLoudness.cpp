#include "music/ExtractLoudness.h"

#include <cstdint>

#include "diagnostics/TavloAssert.h"
#include "music/LoudnessNormalisation.h"
#include "music/TruncateToInt32.h"
#include "music/ZeroPhaseLowPass.h"

namespace {

constexpr float kSmoothingCutoff = 0.5f;  // Hz
constexpr const wchar_t* kDecibelSwitch = L"C:\\TavloDebug\\DecibelLoudnessNormalization.txt";

}  // namespace

void ExtractLoudness(const FloatSeries& env, const float& envFS, FloatSeries& loudnessTime,
                     FloatSeries& loudnessValue) {
    ExtractLoudness(env, envFS, std::nullopt, loudnessTime, loudnessValue);
}

void ExtractLoudness(const FloatSeries& env, const float& envFS,
                     const std::optional<LoudnessScale>& chosen, FloatSeries& loudnessTime,
                     FloatSeries& loudnessValue) {
    TAVLOASSERT(env.size() > 0);
    TAVLOASSERT(envFS > 0);
    TAVLOASSERT(loudnessTime.size() == 0);
    TAVLOASSERT(loudnessValue.size() == 0);

    // Half the envelope rate, rounded half up: points about half a second apart.
    const int32_t dsFactor = TruncateToInt32(double(envFS) * 0.5 + 0.5);
    TAVLOASSERT(dsFactor > 0);
    if (env.empty() || dsFactor <= 0) return;  // no sample to take, no step to take it with

    FloatSeries smoothed;
    ZeroPhaseLowPass(env, envFS, kSmoothingCutoff, smoothed);

    // A choice made by the caller is never second-guessed by the switch file.
    const bool decibel = chosen ? *chosen == LoudnessScale::decibel : PathExists(kDecibelSwitch);
    if (decibel) {
        DecibelNormaliseLoudness(smoothed, envFS, dsFactor, loudnessTime, loudnessValue);
    } else {
        RankNormaliseLoudness(smoothed, envFS, dsFactor, loudnessTime, loudnessValue);
    }

    TAVLOASSERT(loudnessTime.size() == loudnessValue.size());
}
