/*
 * Finds the stretch with the greatest summed hint strength in one pass, which needs the hints in
 * time order.
 */
#include <cstddef>

#include "markers/BeatGridFit.h"

Stretch BusiestStretch(std::span<const BeatHint> hints, double seconds) {
    if (hints.empty()) return {};
    if (hints.back().time - hints.front().time <= seconds)
        return {hints.front().time, hints.back().time};
    // Two fingers: the stretch starts at hint `from` and holds every hint up to `end`.
    Stretch best{hints.front().time, hints.front().time + seconds};
    double bestStrength = -1, strength = 0;
    std::size_t end = 0;
    for (std::size_t from = 0; from < hints.size(); ++from) {
        const double until = hints[from].time + seconds;
        while (end < hints.size() && hints[end].time <= until) strength += hints[end++].strength;
        // Strictly greater, so the earliest of equally strong stretches stays.
        if (strength > bestStrength) {
            bestStrength = strength;
            best = {hints[from].time, until};
        }
        // Hint `from` leaves the sum before the next stretch starts after it; `end` never moves
        // back.
        strength -= hints[from].strength;
    }
    return best;
}
