#include "music/EstimateTempo.h"

#include <cstdint>

#include "diagnostics/TavloAssert.h"
#include "music/TempoLag.h"
#include "music/ZeroPhaseLowPass.h"

namespace {

constexpr float kSmoothingCutoff = 20.0f;  // Hz

// What a rate without a usable lag range (not positive, NaN, infinite, or so low that the
// middle lag is 0) yields instead of a division by zero.
constexpr float kNoTempo = 0.0f;

}  // namespace

float EstimateTempo(const FloatSeries& env, float envFS) {
    TAVLOASSERT(env.size() > 0);
    TAVLOASSERT(envFS > 0.0f);

    TempoLagRange range;
    if (!TempoLagRangeFor(envFS, range)) return kNoTempo;

    FloatSeries smoothed;
    ZeroPhaseLowPass(env, envFS, kSmoothingCutoff, smoothed);
    const FloatSeries correlation = TempoAutocorrelation(smoothed, range);
    const int32_t lag = ChooseTempoLag(correlation, range);
    if (lag <= 0) return kNoTempo;
    return TempoFromLag(lag, envFS);
}
