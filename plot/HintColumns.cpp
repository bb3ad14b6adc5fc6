/*
 * Keeps the maximum strength per pixel column, starting from -1 so that a hint of strength 0 still
 * differs from an empty column.
 */
#include "plot/HintColumns.h"

#include <algorithm>
#include <cmath>

std::vector<float> StrongestHintPerColumn(const std::vector<float>& times,
                                          const std::vector<float>& values,
                                          const PlotLayout& layout) {
    std::vector<float> strongest(static_cast<std::size_t>(layout.plotWidth), -1.0f);
    const std::size_t count = std::min(times.size(), values.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (!layout.InSpan(times[i]) || std::isnan(values[i])) {
            continue;
        }
        // TimeToColumn counts from the picture's left edge and stays inside the plot, so the
        // difference is a valid index from 0 to plotWidth - 1.
        const auto column =
            static_cast<std::size_t>(layout.TimeToColumn(times[i]) - layout.plotLeft);
        strongest[column] = std::max(strongest[column], std::clamp(values[i], 0.0f, 1.0f));
    }
    return strongest;
}
