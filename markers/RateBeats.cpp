#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "markers/BeatGridFit.h"

namespace {

// The reference strength is this quantile of the strengths that support beats: a song's
// strongest hint is often a lone outlier, and relative to it the beats of a steady track
// would all read weak.
constexpr double kReferenceQuantile = 0.9;

struct Support {
    double strength = 0;   // of the hint that supports the beat best; 0 for none
    double closeness = 0;  // 1 for a hint on the beat, falling to 0 at the match distance
};

}  // namespace

void RateBeats(std::span<const BeatHint> hints, double period, std::vector<GridBeat>& beats) {
    const double match = BeatMatchSeconds(period);
    std::vector<Support> supports(beats.size());
    std::vector<double> strengths;
    std::size_t first = 0;
    for (std::size_t b = 0; b < beats.size(); ++b) {
        const double time = beats[b].time;
        while (first < hints.size() && hints[first].time < time - match) ++first;
        Support& best = supports[b];
        for (std::size_t h = first; h < hints.size() && hints[h].time <= time + match; ++h) {
            const double off = (hints[h].time - time) / match;
            const double closeness = 1.0 - off * off;
            if (hints[h].strength * closeness > best.strength * best.closeness)
                best = {hints[h].strength, closeness};
        }
        if (best.strength > 0) strengths.push_back(best.strength);
    }
    double reference = 0;
    if (!strengths.empty()) {
        const auto at = static_cast<std::size_t>(kReferenceQuantile * double(strengths.size() - 1));
        std::nth_element(strengths.begin(), strengths.begin() + std::ptrdiff_t(at),
                         strengths.end());
        reference = strengths[at];
    }
    for (std::size_t b = 0; b < beats.size(); ++b) {
        const Support& s = supports[b];
        const double relative = reference > 0 ? std::min(1.0, s.strength / reference) : 0.0;
        beats[b].confidence = static_cast<float>(std::clamp(relative * s.closeness, 0.0, 1.0));
    }
}
