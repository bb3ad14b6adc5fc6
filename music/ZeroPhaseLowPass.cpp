/*
 * Filters the input forward into smoothed, then refilters smoothed in place from its end.
 */
#include "music/ZeroPhaseLowPass.h"

#include <cstddef>

#include "music/BiquadFilter.h"

void ZeroPhaseLowPass(const FloatSeries& input, const float& fs, const float& cutoff,
                      FloatSeries& smoothed) {
    const std::size_t n = input.size();
    smoothed.assign(n, 0.0f);

    BiquadFilter section;
    section.Clear();
    section.DesignLowPass(fs, cutoff);
    for (std::size_t i = 0; i < n; ++i) smoothed[i] = section.Process(input[i]);

    // Drops the forward pass's state but keeps its coefficients, which the second pass reuses.
    section.Reset();
    for (std::size_t i = n; i-- > 0;) smoothed[i] = section.Process(smoothed[i]);
}
