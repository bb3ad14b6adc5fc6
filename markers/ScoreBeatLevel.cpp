/*
 * Scores how well evenly spaced beats fit the hints, as the harmonic mean of precision (mean best
 * strength per beat) and recall (share of strength near a beat). Beats without hints lower the
 * first, hints between beats the second. Hints must be sorted by time, since the first and last
 * bound the range.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "markers/BeatGridFit.h"

double ScoreBeatLevel(std::span<const BeatHint> hints, BeatLine line) {
    if (hints.empty() || !(line.period > 0)) return 0;
    const double match = BeatMatchSeconds(line.period);
    // With period 0.5, phase 0.1, match 0.05 and hints from 1.0 to 3.0, these give ceil(1.7) = 2
    // and floor(5.9) = 5: four beats.
    const double firstLine = std::ceil((hints.front().time - match - line.phase) / line.period);
    const double lastLine = std::floor((hints.back().time + match - line.phase) / line.period);
    if (!(lastLine >= firstLine)) return 0;

    std::vector<double> support(static_cast<std::size_t>(lastLine - firstLine) + 1, 0.0);
    double total = 0, near = 0;
    for (const BeatHint& hint : hints) {
        total += hint.strength;
        const double k = std::round((hint.time - line.phase) / line.period);
        if (std::abs(hint.time - line.phase - k * line.period) > match) continue;
        near += hint.strength;
        // A hint right at the match distance from the first or last line can round outside.
        const double index = std::clamp(k - firstLine, 0.0, double(support.size() - 1));
        double& best = support[static_cast<std::size_t>(index)];
        // Several hints at one beat count once here, though each adds to near.
        best = std::max(best, hint.strength);
    }
    double supported = 0;
    for (const double strength : support) supported += strength;
    const double precision = supported / double(support.size());
    const double recall = total > 0 ? near / total : 0;
    return precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0;
}
