/*
 * Plots loudness as a line over three guide levels, with values from 0 to 1 spanning the lane less
 * an inset at top and bottom. The guides are stroked before the curve's path is begun, since both
 * use the context's current path.
 */
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "plot/PlotCairo.h"
#include "plot/PlotPainters.h"

void DrawLoudness(cairo_t* cr, const PlotLayout& layout, const std::vector<float>& times,
                  const std::vector<float>& values) {
    const PlotLane& lane = layout.loudness;
    constexpr double kInset = 4.0;
    const double zeroY = lane.Bottom() - kInset;
    const double scale = std::max(1.0, lane.height - 2.0 * kInset);
    // Cairo's y grows downwards, so larger values are subtracted from zeroY; in a lane 58 high the
    // scale is 50 and 0.5 lies 25 above it.
    const auto y = [&](double value) { return zeroY - std::clamp(value, 0.0, 1.0) * scale; };

    SetColour(cr, plotstyle::kGrid);
    cairo_set_line_width(cr, 1.0);
    for (const double level : {0.0, 0.5, 1.0}) {
        // The half offset centres the line on a pixel row when the context is unscaled: 30.7
        // becomes 30.5, covering 30 to 31.
        const double lineY = std::floor(y(level)) + 0.5;
        cairo_move_to(cr, layout.plotLeft, lineY);
        cairo_line_to(cr, layout.PlotRight(), lineY);
    }
    cairo_stroke(cr);

    std::size_t points = 0;
    const std::size_t count = std::min(times.size(), values.size());
    for (std::size_t i = 0; i < count; ++i) {
        // A skipped value leaves no gap, as the line joins the points on either side.
        if (!layout.InSpan(times[i]) || !std::isfinite(values[i])) {
            continue;
        }
        const double x = std::min<double>(layout.TimeToX(times[i]), layout.PlotRight());
        if (points++ == 0) {
            cairo_move_to(cr, x, y(values[i]));
        } else {
            cairo_line_to(cr, x, y(values[i]));
        }
    }
    SetColour(cr, plotstyle::kLoudness);
    if (points == 1) {
        // A single value has no line; show it as a dot.
        double x = 0.0;
        double dotY = 0.0;
        // The point is read before the path is cleared; without the clearing, cairo_arc would add
        // a line from it to the arc's start.
        cairo_get_current_point(cr, &x, &dotY);
        cairo_new_path(cr);
        cairo_arc(cr, x, dotY, 3.0, 0.0, 2.0 * M_PI);
        cairo_fill(cr);
    } else {
        cairo_set_line_width(cr, 1.8);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }

    DrawText(cr, "loudness", 10.0, lane.top + 16.0, plotstyle::kLabelSize, plotstyle::kText);
    const double labelX = layout.plotLeft - 6.0;
    DrawText(cr, "1", labelX, y(1.0) + 8.0, plotstyle::kSmallSize, plotstyle::kMutedText,
             TextAlign::Right);
    DrawText(cr, "0", labelX, y(0.0), plotstyle::kSmallSize, plotstyle::kMutedText,
             TextAlign::Right);
}
