/*
 * Draws a vertical line through the four lanes for each beat inside the plotted span, more opaque
 * the more confident the beat.
 */
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "plot/PlotCairo.h"
#include "plot/PlotPainters.h"

void DrawBeats(cairo_t* cr, const PlotLayout& layout, const std::vector<GridBeat>& beats) {
    cairo_set_line_width(cr, 1.0);
    for (const GridBeat& beat : beats) {
        if (!layout.InSpan(beat.time)) continue;
        const double confidence = beat.confidence;
        // NaN passes through std::clamp unchanged, so non-finite confidence is replaced by 0 and
        // drawn at the minimum opacity; 0.5 lands halfway between the limits.
        const double support = std::isfinite(confidence) ? std::clamp(confidence, 0.0, 1.0) : 0.0;
        // One path per beat, since each has an opacity of its own.
        SetColour(cr, plotstyle::kBeat,
                  plotstyle::kMinBeatOpacity +
                      (plotstyle::kMaxBeatOpacity - plotstyle::kMinBeatOpacity) * support);
        const double x = GridLineX(layout, beat.time);
        for (const PlotLane* lane :
             {&layout.waveform, &layout.loudness, &layout.cutHints, &layout.flashHints}) {
            cairo_move_to(cr, x, lane->top);
            cairo_line_to(cr, x, lane->Bottom());
        }
        // Stroking also clears the path, so the next beat's colour does not repaint this one.
        cairo_stroke(cr);
    }
}
