/*
 * Paints the whole plot from back to front, so the order of the calls decides what covers what:
 * lane backgrounds, grid and beats lie beneath the waveform, loudness and hints. The grid and the
 * axis take the same ticks, which keeps the labels under their lines.
 */
#include <cairo.h>

#include "plot/PlotCairo.h"
#include "plot/PlotPainters.h"

namespace {
// Divides the plot width to get the count passed to TimeTicks: a width of 900 gives 10.
constexpr int kPixelsPerTick = 90;
}

void DrawPlot(cairo_t* cr, const PlotLayout& layout, const PlotData& data) {
    FillRectangle(cr, 0, 0, layout.width, layout.height, plotstyle::kBackground);
    const std::vector<TimeTick> ticks =
        TimeTicks(layout.spanSeconds, layout.plotWidth / kPixelsPerTick);
    DrawLaneBackgrounds(cr, layout);
    DrawTimeGrid(cr, layout, ticks);
    DrawBeats(cr, layout, data.beats);
    DrawWaveform(cr, layout, data.waveform);
    const MusicAnalysisData& d = data.descriptors;
    DrawLoudness(cr, layout, d.loudness.time, d.loudness.value);
    DrawHintLane(cr, layout, layout.cutHints, "cut hints", d.cutHints.time, d.cutHints.value,
                 plotstyle::kCutHint);
    DrawHintLane(cr, layout, layout.flashHints, "flash hints", d.flashHints.time,
                 d.flashHints.value, plotstyle::kFlashHint);
    DrawTimeAxis(cr, layout, ticks);
    DrawTitle(cr, layout, data);
}
