// The lowest and the highest sample of each stretch of kPageStretch samples, the first step
// of the page's waveform (ViewPageFeed).
//
//   StretchExtremes(samples, stretches, pairs);  // pairs[2k], pairs[2k + 1]: stretch k
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kPageStretch = 32;

// Reads stretches * kPageStretch samples and writes 2 * stretches values, lowest then highest.
void StretchExtremes(const std::int16_t* samples, std::size_t stretches, std::int16_t* pairs);
