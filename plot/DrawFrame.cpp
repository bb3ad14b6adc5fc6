// The lanes' backgrounds, the time grid across them and the time axis below.
#include <cairo.h>

#include "plot/PlotCairo.h"
#include "plot/PlotPainters.h"

void DrawLaneBackgrounds(cairo_t* cr, const PlotLayout& layout) {
    for (const PlotLane* lane :
         {&layout.waveform, &layout.loudness, &layout.cutHints, &layout.flashHints}) {
        FillRectangle(cr, layout.plotLeft, lane->top, layout.plotWidth, lane->height,
                      plotstyle::kLaneBackground);
    }
}

// The lines share one colour, so they are gathered into a single path and stroked once, after both
// loops.
void DrawTimeGrid(cairo_t* cr, const PlotLayout& layout, const std::vector<TimeTick>& ticks) {
    SetColour(cr, plotstyle::kGrid);
    cairo_set_line_width(cr, 1.0);
    for (const PlotLane* lane :
         {&layout.waveform, &layout.loudness, &layout.cutHints, &layout.flashHints}) {
        for (const TimeTick& tick : ticks) {
            const double x = GridLineX(layout, tick.seconds);
            cairo_move_to(cr, x, lane->top);
            cairo_line_to(cr, x, lane->Bottom());
        }
    }
    cairo_stroke(cr);
}

// Ticks hang from the top of the axis strip, with their labels below and the unit caption to the
// left of the plot, on the same baseline.
void DrawTimeAxis(cairo_t* cr, const PlotLayout& layout, const std::vector<TimeTick>& ticks) {
    constexpr double kTickLength = 5.0;
    const double top = layout.timeAxis.top;
    SetColour(cr, plotstyle::kMutedText);
    cairo_set_line_width(cr, 1.0);
    for (const TimeTick& tick : ticks) {
        const double x = GridLineX(layout, tick.seconds);
        cairo_move_to(cr, x, top);
        cairo_line_to(cr, x, top + kTickLength);
    }
    cairo_stroke(cr);
    // The baseline leaves room for the tick, the text height and a gap of 2: with a label size of
    // 11 it is 5 + 11 + 2 = 18 below the top.
    const double baseline = top + kTickLength + plotstyle::kLabelSize + 2.0;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        // The first label starts at its tick so that it keeps clear of the axis caption.
        DrawText(cr, ticks[i].label, GridLineX(layout, ticks[i].seconds) - (i == 0 ? 0.5 : 0.0),
                 baseline, plotstyle::kLabelSize, plotstyle::kText,
                 i == 0 ? TextAlign::Left : TextAlign::Centre);
    }
    // The unit follows the format of the labels themselves: a colon in the first one selects
    // mm:ss. Without ticks the caption falls back to seconds.
    const bool clock = !ticks.empty() && ticks.front().label.find(':') != std::string::npos;
    DrawText(cr, clock ? "time (mm:ss)" : "time (s)", layout.plotLeft - 8.0, baseline,
             plotstyle::kLabelSize, plotstyle::kMutedText, TextAlign::Right);
}
