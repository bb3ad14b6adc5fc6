#include "view/StretchExtremes.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

void OneStretch(const std::int16_t* samples, std::int16_t* pair) {
    // A fixed count from the type's extremes: a reduction the compiler vectorises.
    std::int16_t low = INT16_MAX;
    std::int16_t high = INT16_MIN;
    for (std::size_t k = 0; k < kPageStretch; ++k) {
        low = std::min(low, samples[k]);
        high = std::max(high, samples[k]);
    }
    pair[0] = low;
    pair[1] = high;
}

#if defined(__SSE2__)
using Lanes = __m128i;  // eight samples

struct Extremes {
    Lanes low;
    Lanes high;
};

// A stretch's four vectors folded into one of each: eight candidates for each extreme.
Extremes Fold(const std::int16_t* samples) {
    const auto load = [&](int i) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 8 * i));
    };
    const Lanes a = load(0), b = load(1), c = load(2), d = load(3);
    return {_mm_min_epi16(_mm_min_epi16(a, b), _mm_min_epi16(c, d)),
            _mm_max_epi16(_mm_max_epi16(a, b), _mm_max_epi16(c, d))};
}

// Eight stretches' candidates reduced together, halving the lanes each stretch holds at each
// step: 8 -> 4 (64-bit halves), 4 -> 2 (32-bit lanes), 2 -> 1 (16-bit lanes), so that the
// last vector holds the eight stretches' extremes in order.
template <Lanes (*Pick)(Lanes, Lanes)>
Lanes Reduce(const Lanes (&v)[8]) {
    Lanes halves[4];
    for (int i = 0; i < 4; ++i)
        halves[i] = Pick(_mm_unpacklo_epi64(v[2 * i], v[2 * i + 1]),
                         _mm_unpackhi_epi64(v[2 * i], v[2 * i + 1]));
    Lanes quarters[2];
    for (int i = 0; i < 2; ++i) {
        const __m128 x = _mm_castsi128_ps(halves[2 * i]), y = _mm_castsi128_ps(halves[2 * i + 1]);
        quarters[i] = Pick(_mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0))),
                           _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1))));
    }
    Lanes ones[2];
    for (int i = 0; i < 2; ++i) {
        // The even lane of each pair against the odd one, then sign-extended to 32 bits.
        const Lanes picked = Pick(quarters[i], _mm_srli_epi32(quarters[i], 16));
        ones[i] = _mm_srai_epi32(_mm_slli_epi32(picked, 16), 16);
    }
    return _mm_packs_epi32(ones[0], ones[1]);
}

Lanes Min(Lanes a, Lanes b) { return _mm_min_epi16(a, b); }
Lanes Max(Lanes a, Lanes b) { return _mm_max_epi16(a, b); }
#endif

}  // namespace

void StretchExtremes(const std::int16_t* samples, std::size_t stretches, std::int16_t* pairs) {
    std::size_t s = 0;
#if defined(__SSE2__)
    for (; s + 8 <= stretches; s += 8) {
        Lanes lows[8], highs[8];
        for (int i = 0; i < 8; ++i) {
            const Extremes folded = Fold(samples + (s + i) * kPageStretch);
            lows[i] = folded.low;
            highs[i] = folded.high;
        }
        const Lanes low = Reduce<Min>(lows), high = Reduce<Max>(highs);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + 2 * s), _mm_unpacklo_epi16(low, high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + 2 * s + 8),
                         _mm_unpackhi_epi16(low, high));
    }
#endif
    for (; s < stretches; ++s) OneStretch(samples + s * kPageStretch, pairs + 2 * s);
}
