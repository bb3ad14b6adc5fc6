#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "markers/BeatGridFit.h"

namespace {

constexpr double kBinSeconds = 0.005;     // seconds; width of a phase bin
constexpr double kKernelSeconds = 0.02;   // seconds; a hint counts fully at its bin, less
                                          // up to this far off, nothing beyond
constexpr double kDriftPerStep = 0.008;   // seconds that neighbouring periods part by over
                                          // the judged stretch
constexpr std::size_t kMaxSteps = 20000;  // bounds the work for implausible arguments

// The strength gathered by the best phase of `period`, and that phase: hint positions
// within the period go into bins, and a triangular kernel spreads each bin over its
// neighbours so that hints a few milliseconds apart still add up.
struct PhaseScore {
    double score = -1;
    double phase = 0;
};

PhaseScore BestPhase(std::span<const BeatHint> hints, double period, std::vector<double>& bins,
                     std::vector<double>& kernel) {
    const auto count = static_cast<std::size_t>(std::max(8.0, std::round(period / kBinSeconds)));
    const double binWidth = period / double(count);
    kernel.clear();
    for (std::size_t offset = 1; 2 * offset < count; ++offset) {
        const double weight = 1.0 - double(offset) * binWidth / kKernelSeconds;
        if (weight <= 0) break;
        kernel.push_back(weight);
    }
    const std::size_t reach = kernel.size();
    // The bins with `reach` bins of the other end copied before and after them, so that the
    // kernel runs over the period's wrap without an index wrap.
    bins.assign(count + 2 * reach, 0.0);
    for (const BeatHint& hint : hints) {
        // Rounding can put a hint a hair outside [0, period).
        const double position =
            std::clamp(hint.time - period * std::floor(hint.time / period), 0.0, period);
        const auto bin = std::min(count - 1, static_cast<std::size_t>(position / binWidth));
        bins[reach + bin] += hint.strength;
    }
    for (std::size_t i = 0; i < reach; ++i) {
        bins[i] = bins[count + i];
        bins[reach + count + i] = bins[reach + i];
    }
    PhaseScore best;
    for (std::size_t centre = reach; centre < reach + count; ++centre) {
        double score = bins[centre];
        for (std::size_t offset = 1; offset <= reach; ++offset)
            score += kernel[offset - 1] * (bins[centre + offset] + bins[centre - offset]);
        if (score > best.score) best = {score, (double(centre - reach) + 0.5) * binWidth};
    }
    return best;
}

}  // namespace

BeatLine SearchBeatPeriod(std::span<const BeatHint> hints, double lowPeriod, double highPeriod,
                          Stretch judged) {
    std::size_t first = 0, end = 0;
    while (first < hints.size() && hints[first].time < judged.from) ++first;
    for (end = first; end < hints.size() && hints[end].time <= judged.until;) ++end;
    const std::span<const BeatHint> stretch = hints.subspan(first, end - first);
    if (stretch.empty()) return {};

    const double seconds = std::max(1.0, judged.until - judged.from);
    const double step =
        std::max(kDriftPerStep * lowPeriod / seconds, (highPeriod - lowPeriod) / double(kMaxSteps));
    std::vector<double> bins, kernel;
    BeatLine best;
    double bestScore = -1;
    const auto steps = static_cast<std::size_t>((highPeriod - lowPeriod) / step);
    for (std::size_t i = 0; i <= steps; ++i) {
        const double period = lowPeriod + double(i) * step;
        const PhaseScore candidate = BestPhase(stretch, period, bins, kernel);
        if (candidate.score > bestScore) {
            bestScore = candidate.score;
            best = {period, candidate.phase};
        }
    }
    return best;
}
