/*
 * Stacks the lanes downwards, each placed from the bottom of the one before, and maps song time
 * linearly onto the plot's columns. Margins, title, axis and gaps are fixed in pixels; the lanes
 * share the height that is left.
 */
#include "plot/PlotLayout.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kLabelMargin = 100;  // lane names left of the plot
constexpr int kRightMargin = 34;   // room for the last time label
constexpr int kTitleHeight = 44;
constexpr int kAxisHeight = 40;
constexpr int kLaneGap = 10;
// The shares add up to 1 with the hint share counted twice, once per hint lane: 0.46 + 0.24 + 2 *
// 0.15.
constexpr double kWaveformShare = 0.46;
constexpr double kLoudnessShare = 0.24;
constexpr double kHintShare = 0.15;
}  // namespace

double PlotLayout::TimeToX(double seconds) const {
    return plotLeft + seconds / spanSeconds * plotWidth;
}

int PlotLayout::TimeToColumn(double seconds) const {
    const double offset = std::floor(seconds / spanSeconds * plotWidth);
    // Clamped while still a double, since converting an out-of-range double to int is undefined.
    return plotLeft + static_cast<int>(std::clamp(offset, 0.0, plotWidth - 1.0));
}

bool PlotLayout::InSpan(double seconds) const {
    // For a span of 200 s, times up to 200.21 s pass.
    return std::isfinite(seconds) && seconds >= 0.0 && seconds <= spanSeconds * 1.001 + 0.01;
}

PlotLayout ComputePlotLayout(int width, int height, double durationSeconds) {
    PlotLayout layout;
    layout.width = width;
    layout.height = height;
    layout.plotLeft = kLabelMargin;
    layout.plotWidth = std::max(1, width - kLabelMargin - kRightMargin);
    layout.spanSeconds =
        std::isfinite(durationSeconds) && durationSeconds > 0.0 ? durationSeconds : 1.0;

    const int lanesHeight = std::max(4, height - kTitleHeight - kAxisHeight - 4 * kLaneGap);
    const auto share = [&](double part) { return static_cast<int>(lanesHeight * part); };
    layout.title = {0, kTitleHeight};
    layout.waveform = {kTitleHeight + kLaneGap, share(kWaveformShare)};
    layout.loudness = {layout.waveform.Bottom() + kLaneGap, share(kLoudnessShare)};
    layout.cutHints = {layout.loudness.Bottom() + kLaneGap, share(kHintShare)};
    layout.flashHints = {layout.cutHints.Bottom() + kLaneGap, share(kHintShare)};
    // The axis takes what remains, including the pixels lost when the shares are cut to whole
    // numbers: at height 600 the lanes get 218, 114, 71 and 71 of 476, and the axis 42 instead of
    // 40.
    layout.timeAxis = {layout.flashHints.Bottom(), height - layout.flashHints.Bottom()};
    return layout;
}
