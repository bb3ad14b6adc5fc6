#include <algorithm>
#include <cmath>

#include "markers/BeatGridFit.h"

namespace {

constexpr int kPassesPerStretch = 2;  // the hints near the lines change as the lines move

// One weighted least-squares pass: every hint near a line gives the pair (line number, time),
// and the line through them becomes the grid (number 0 at the phase, the slope the period).
BeatLine LeastSquaresPass(std::span<const BeatHint> hints, BeatLine line, Stretch stretch) {
    const double match = BeatMatchSeconds(line.period);
    double weight = 0, sumK = 0, sumT = 0;
    for (const BeatHint& hint : hints) {
        if (hint.time < stretch.from) continue;
        if (hint.time > stretch.until) break;
        const double k = std::round((hint.time - line.phase) / line.period);
        if (std::abs(hint.time - line.phase - k * line.period) > match) continue;
        weight += hint.strength;
        sumK += hint.strength * k;
        sumT += hint.strength * hint.time;
    }
    if (weight <= 0) return line;
    const double meanK = sumK / weight, meanT = sumT / weight;
    double spread = 0, together = 0;
    for (const BeatHint& hint : hints) {
        if (hint.time < stretch.from) continue;
        if (hint.time > stretch.until) break;
        const double k = std::round((hint.time - line.phase) / line.period);
        if (std::abs(hint.time - line.phase - k * line.period) > match) continue;
        spread += hint.strength * (k - meanK) * (k - meanK);
        together += hint.strength * (k - meanK) * (hint.time - meanT);
    }
    // Hints on a single line fix the phase but not the period.
    const double period = spread > 0 ? together / spread : line.period;
    if (!(period > 0.5 * line.period && period < 2 * line.period)) return line;
    return {period, meanT - period * meanK};
}

}  // namespace

BeatLine FitBeatLine(std::span<const BeatHint> hints, BeatLine start, Stretch searched) {
    if (hints.empty() || !(start.period > 0)) return start;
    const double first = hints.front().time, last = hints.back().time;
    BeatLine line = start;
    Stretch stretch = searched;
    for (;;) {
        for (int pass = 0; pass < kPassesPerStretch; ++pass)
            line = LeastSquaresPass(hints, line, stretch);
        if (stretch.from <= first && stretch.until >= last) return line;
        const double length = std::max(1.0, stretch.until - stretch.from);
        stretch = {stretch.from - 2 * length, stretch.until + 2 * length};
    }
}
