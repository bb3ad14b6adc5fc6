#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "markers/BeatGridFit.h"

namespace {

constexpr double kBinSeconds = 0.004;     // seconds; width of a phase bin
constexpr double kKernelSeconds = 0.02;   // seconds; a hint counts fully at its bin, less
                                          // up to this far off, nothing beyond
constexpr double kDriftPerStep = 0.004;   // seconds that neighbouring periods part by over
                                          // the judged stretch
constexpr std::size_t kMaxSteps = 20000;  // bounds the work for implausible arguments

// The strength gathered by the best phase of `period`, and that phase: hint positions
// within the period go into bins, and a triangular kernel spreads each bin over its
// neighbours so that hints a few milliseconds apart still add up.
struct PhaseScore {
    double score = -1;
    double phase = 0;
};

PhaseScore BestPhase(std::span<const BeatHint> hints, double period, std::vector<double>& bins) {
    const auto count = static_cast<std::size_t>(std::max(8.0, std::round(period / kBinSeconds)));
    const double binWidth = period / double(count);
    const auto reach = static_cast<std::size_t>(std::ceil(kKernelSeconds / binWidth));
    bins.assign(count, 0.0);
    for (const BeatHint& hint : hints) {
        const double position = hint.time - period * std::floor(hint.time / period);
        const auto bin = std::min(count - 1, static_cast<std::size_t>(position / binWidth));
        bins[bin] += hint.strength;
    }
    PhaseScore best;
    for (std::size_t centre = 0; centre < count; ++centre) {
        double score = bins[centre];
        for (std::size_t offset = 1; offset <= reach && 2 * offset < count; ++offset) {
            const double weight = 1.0 - double(offset) * binWidth / kKernelSeconds;
            if (weight <= 0) break;
            score += weight *
                     (bins[(centre + offset) % count] + bins[(centre + count - offset) % count]);
        }
        if (score > best.score) best = {score, (double(centre) + 0.5) * binWidth};
    }
    return best;
}

}  // namespace

BeatLine SearchBeatPeriod(std::span<const BeatHint> hints, double lowPeriod, double highPeriod,
                          double untilSeconds) {
    std::size_t judged = 0;
    while (judged < hints.size() && hints[judged].time <= untilSeconds) ++judged;
    const std::span<const BeatHint> stretch = hints.first(judged);
    if (stretch.empty()) return {};

    const double seconds = std::max(1.0, untilSeconds - stretch.front().time);
    const double step =
        std::max(kDriftPerStep * lowPeriod / seconds, (highPeriod - lowPeriod) / double(kMaxSteps));
    std::vector<double> bins;
    BeatLine best;
    double bestScore = -1;
    const auto steps = static_cast<std::size_t>((highPeriod - lowPeriod) / step);
    for (std::size_t i = 0; i <= steps; ++i) {
        const double period = lowPeriod + double(i) * step;
        const PhaseScore candidate = BestPhase(stretch, period, bins);
        if (candidate.score > bestScore) {
            bestScore = candidate.score;
            best = {period, candidate.phase};
        }
    }
    return best;
}
