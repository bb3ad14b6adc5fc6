#include "FlashPlanner.h"

#include <algorithm>
#include <cmath>

namespace {

// Markers at least this strong flash for three frames, the others for two.
constexpr double kLongFlashStrength = 0.8;
// The veil's opacity runs from the first value at the threshold to the second at full
// strength: even the faintest flash must be seen, and none hides the picture.
constexpr double kFaintestOpacity = 0.3;
constexpr double kStrongestOpacity = 0.8;
// Opacities are whole steps of this: each step is one veil that all its flashes share, and a
// renderer keeps one picture per veil, not one per flash.
constexpr double kOpacityStep = 0.05;

}  // namespace

Flash FlashFor(const FrameRate& rate, double time, double strength, double threshold) {
    Flash flash;
    flash.firstFrame = rate.FrameAt(time);
    flash.frames = strength >= kLongFlashStrength ? 3 : 2;
    flash.strength = strength;
    const double share = threshold < 1.0 ? (strength - threshold) / (1.0 - threshold) : 1.0;
    const double opacity =
        kFaintestOpacity + (kStrongestOpacity - kFaintestOpacity) * std::clamp(share, 0.0, 1.0);
    flash.opacity = std::round(opacity / kOpacityStep) * kOpacityStep;
    return flash;
}

std::vector<Flash> PlanFlashes(const FrameRate& rate, int64_t totalFrames,
                               const std::vector<Marker>& flashMarkers, double threshold) {
    std::vector<Flash> flashes;
    for (const Marker& marker : flashMarkers) {
        if (marker.kind != MarkerKind::flash) continue;
        Flash flash = FlashFor(rate, marker.time, marker.strength, threshold);
        if (flash.firstFrame < 0 || flash.firstFrame >= totalFrames) continue;
        if (!flashes.empty() && flash.firstFrame <= flashes.back().firstFrame) continue;
        flash.frames = std::min(flash.frames, totalFrames - flash.firstFrame);
        // Two flashes never overlap: the earlier one ends where the next begins.
        if (!flashes.empty()) {
            Flash& last = flashes.back();
            last.frames = std::min(last.frames, flash.firstFrame - last.firstFrame);
        }
        flashes.push_back(flash);
    }
    return flashes;
}
