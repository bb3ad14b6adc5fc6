/*
 * Paints the waveform lane: a centre line, a one-pixel bar per envelope column for the extremes, a
 * second pass of RMS bars, and last the captions and the legend in the left margin. Cairo paints
 * over what is already there, so the RMS bars have to follow the peak bars to stay visible. Both
 * passes share one set of columns and one mapping from sample value to y.
 */
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "plot/PlotCairo.h"
#include "plot/PlotPainters.h"

namespace {

constexpr double kLabelX = 10.0;

void DrawLegendEntry(cairo_t* cr, double y, const PlotColour& colour, const std::string& text) {
    FillRectangle(cr, kLabelX, y - 9.0, 10.0, 10.0, colour);
    DrawText(cr, text, kLabelX + 15.0, y, plotstyle::kSmallSize, plotstyle::kMutedText);
}

bool IsSilent(const std::vector<WaveformColumn>& columns) {
    // all_of is true for an empty vector, so no columns at all also count as silent; the caller
    // tells the two apart by its wording.
    return std::all_of(columns.begin(), columns.end(),
                       [](const WaveformColumn& c) { return c.min == 0.0f && c.max == 0.0f; });
}

}  // namespace

void DrawWaveform(cairo_t* cr, const PlotLayout& layout, const WaveformEnvelope& waveform) {
    const PlotLane& lane = layout.waveform;
    const double middle = lane.top + lane.height / 2.0;
    // Leaves three pixels free at each end of the lane. A lane of 218 pixels gives 106 each way;
    // the lower bound keeps the scale positive in a very low lane.
    const double amplitude = std::max(1.0, lane.height / 2.0 - 3.0);
    const auto y = [&](float value) { return middle - std::clamp(value, -1.0f, 1.0f) * amplitude; };

    FillRectangle(cr, layout.plotLeft, std::floor(middle), layout.plotWidth, 1.0, plotstyle::kGrid);
    const std::vector<WaveformColumn> columns =
        waveform.Columns(static_cast<std::size_t>(layout.plotWidth));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const double x = layout.plotLeft + static_cast<double>(i);
        const double top = y(columns[i].max);
        // At least one pixel high, because a column whose min equals its max would otherwise
        // vanish.
        FillRectangle(cr, x, top, 1.0, std::max(1.0, y(columns[i].min) - top), plotstyle::kPeak);
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const double x = layout.plotLeft + static_cast<double>(i);
        const double top = y(columns[i].rms);
        // The RMS bar is mirrored about the middle; an RMS of zero gives no height and leaves the
        // peak bar uncovered.
        const double height = y(-columns[i].rms) - top;
        if (height > 0.0) {
            FillRectangle(cr, x, top, 1.0, height, plotstyle::kRms);
        }
    }
    if (IsSilent(columns)) {
        DrawText(cr, columns.empty() ? "no samples" : "silence", layout.plotLeft + 12.0,
                 middle - 8.0, plotstyle::kLabelSize, plotstyle::kMutedText);
    }

    DrawText(cr, "waveform", kLabelX, lane.top + 16.0, plotstyle::kLabelSize, plotstyle::kText);
    DrawLegendEntry(cr, lane.top + 36.0, plotstyle::kPeak, "peak");
    DrawLegendEntry(cr, lane.top + 52.0, plotstyle::kRms, "RMS");
}
