#include "music/TempoLag.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

constexpr double kFastestBpm = 280.0;
constexpr double kSlowestBpm = 17.5;

// Lags handled together: each keeps its own running sum, still taken in order of j, so the
// sums are exact while the block's products are independent of one another.
constexpr int32_t kLagBlock = 20;

// correlation[lag] = sum over j of s[j] * s[j + lag], in double, for lags first to last
// inclusive, all below n.
void Autocorrelate(const double* s, std::ptrdiff_t n, int32_t first, int32_t last,
                   FloatSeries& correlation) {
    int32_t lag = first;
    for (; lag + kLagBlock - 1 <= last; lag += kLagBlock) {
        double sums[kLagBlock] = {};
        // Products that every lag of the block has: j up to n - 1 - (last lag of the block).
        const std::ptrdiff_t shared = n - (lag + kLagBlock - 1);
        const double* shifted = s + lag;
        for (std::ptrdiff_t j = 0; j < shared; ++j) {
            const double a = s[j];
            for (int32_t k = 0; k < kLagBlock; ++k) sums[k] += a * shifted[j + k];
        }
        for (int32_t k = 0; k < kLagBlock; ++k) {
            const std::ptrdiff_t end = n - (lag + k);
            for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(shared, 0); j < end; ++j) {
                sums[k] += s[j] * s[j + lag + k];
            }
            correlation[lag + k] = static_cast<float>(sums[k]);
        }
    }
    for (; lag <= last; ++lag) {
        double sum = 0.0;
        const std::ptrdiff_t end = n - lag;
        for (std::ptrdiff_t j = 0; j < end; ++j) sum += s[j] * s[j + lag];
        correlation[lag] = static_cast<float>(sum);
    }
}

}  // namespace

bool TempoLagRangeFor(float envFS, TempoLagRange& range) {
    if (!(envFS > 0.0f) || std::isinf(envFS)) return false;
    const double lmax = 60.0 * double(envFS) / kSlowestBpm;
    if (!(lmax < 2147483647.0)) return false;  // lmax + 1 must stay representable
    range.lmin = static_cast<int32_t>(60.0 * double(envFS) / kFastestBpm);
    range.lmax = static_cast<int32_t>(lmax);
    return true;
}

FloatSeries TempoAutocorrelation(const FloatSeries& smoothed, const TempoLagRange& range) {
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(smoothed.size());
    const int32_t last = static_cast<int32_t>(std::min<std::ptrdiff_t>(range.lmax, n - 1));
    FloatSeries correlation(static_cast<std::size_t>(std::max(last, 0)) + 1, 0.0f);
    if (range.lmin < 0 || range.lmin > last) return correlation;
    // The products are formed in double; converting once keeps conversions out of the loops.
    const std::vector<double> s(smoothed.begin(), smoothed.end());
    Autocorrelate(s.data(), n, range.lmin, last, correlation);
    return correlation;
}

int32_t ChooseTempoLag(const FloatSeries& correlation, const TempoLagRange& range) {
    const auto at = [&correlation](int32_t lag) {
        return static_cast<std::size_t>(lag) < correlation.size() ? correlation[lag] : 0.0f;
    };
    int32_t chosen = static_cast<int32_t>((int64_t(range.lmin) + range.lmax) / 2);
    float best = 0.0f;
    for (int32_t lag = range.lmin + 1; lag < range.lmax; ++lag) {
        const float c = at(lag);
        if (at(lag - 1) < c && at(lag + 1) < c && best < c) {
            chosen = lag;
            best = c;
        }
    }
    return chosen;
}

float FoldTempo(float tempo) {
    double factor = 1.0;
    if (tempo < 35.0f) {
        factor = 4.0;
    } else if (tempo < 70.0f) {
        factor = 2.0;
    } else if (tempo > 140.0f) {
        factor = 0.5;
    }
    return static_cast<float>(double(tempo) * factor);
}

float TempoFromLag(int32_t lag, float envFS) {
    const float period = static_cast<float>(double(lag) / double(envFS));
    return FoldTempo(static_cast<float>(60.0 / double(period)));
}
