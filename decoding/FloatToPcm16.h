// Full-scale floating-point samples (1.0 the largest 16-bit value) to 16-bit samples, by the
// very conversion the decoder applies to a floating-point file: FFmpeg's resampler at equal
// rates, rounding to the nearest value and clipping, without dithering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// `interleaved` holds frames of `channels` (1 or 2) samples. Throws DecodeError when the
// resampler cannot be set up.
std::vector<int16_t> FloatToPcm16(const float* interleaved, size_t frames, int channels);
std::vector<int16_t> FloatToPcm16(const double* interleaved, size_t frames, int channels);
