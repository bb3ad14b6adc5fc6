// The mono mix a waveform shows: the mean of each frame's channels, truncated toward zero.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// `interleaved` itself for one channel; otherwise its mix, made in `scratch`.
inline std::span<const std::int16_t> MonoMix(std::span<const std::int16_t> interleaved,
                                             int channels, std::vector<std::int16_t>& scratch) {
    if (channels <= 1) return interleaved;
    scratch.resize(interleaved.size() / channels);
    if (channels == 2) {  // the usual case, in a loop the compiler vectorises
        for (std::size_t f = 0; f < scratch.size(); ++f)
            scratch[f] =
                static_cast<std::int16_t>((interleaved[2 * f] + interleaved[2 * f + 1]) / 2);
        return scratch;
    }
    for (std::size_t f = 0; f < scratch.size(); ++f) {
        int sum = 0;
        for (int c = 0; c < channels; ++c) sum += interleaved[f * channels + c];
        scratch[f] = static_cast<std::int16_t>(sum / channels);
    }
    return scratch;
}
