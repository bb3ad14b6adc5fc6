// The sum of the squares of 16-bit samples, exactly, the inner loop of every level measured
// from the samples (SongLevel, WaveformEnvelope).
//
//   const std::int64_t squares = SumOfSquares(block.data(), block.size());
#pragma once

#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline std::int64_t SumOfSquares(const std::int16_t* samples, std::size_t count) {
    std::uint64_t sum = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight at a time: pmaddwd adds neighbouring squares into 32-bit lanes, each at most
    // 2 * 32768^2 = 2^31 and so exact read unsigned, which go into two 64-bit sums.
    __m128i sums = _mm_setzero_si128();
    const __m128i low = _mm_set_epi32(0, -1, 0, -1);
    const auto add = [&](const std::int16_t* eight) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(eight));
        const __m128i pairs = _mm_madd_epi16(v, v);
        sums = _mm_add_epi64(sums, _mm_and_si128(pairs, low));
        sums = _mm_add_epi64(sums, _mm_srli_epi64(pairs, 32));
    };
    for (; i + 16 <= count; i += 16) {
        add(samples + i);
        add(samples + i + 8);
    }
    if (i + 8 <= count) {
        add(samples + i);
        i += 8;
    }
    alignas(16) std::uint64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
    sum = lanes[0] + lanes[1];
#endif
    for (; i < count; ++i)
        sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(samples[i]) * samples[i]);
    return static_cast<std::int64_t>(sum);
}
