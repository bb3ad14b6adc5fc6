/*
 * Draws one hint lane as bars one unit wide rising from its bottom edge, then its name and hint
 * count at the left. Strength sets both the height and the opacity of a bar.
 */
#include <cairo.h>

#include <algorithm>

#include "plot/HintColumns.h"
#include "plot/PlotCairo.h"
#include "plot/PlotPainters.h"

void DrawHintLane(cairo_t* cr, const PlotLayout& layout, const PlotLane& lane,
                  const std::string& name, const std::vector<float>& times,
                  const std::vector<float>& values, const PlotColour& colour) {
    constexpr double kHeadroom = 4.0;
    const double fullHeight = std::max(plotstyle::kMinMarkHeight, lane.height - kHeadroom);
    const std::vector<float> strongest = StrongestHintPerColumn(times, values, layout);
    for (std::size_t i = 0; i < strongest.size(); ++i) {
        const float strength = strongest[i];
        // A negative strength leaves the column blank, while 0 still gets a bar of minimum height
        // and opacity.
        if (strength < 0.0f) {
            continue;
        }
        // In a lane 64 high the full height is 60, so strength 0.5 gives 30, unless the minimum
        // mark is taller.
        const double height = std::max(plotstyle::kMinMarkHeight, strength * fullHeight);
        const double opacity =
            plotstyle::kMinMarkOpacity + (1.0 - plotstyle::kMinMarkOpacity) * strength;
        FillRectangle(cr, layout.plotLeft + static_cast<double>(i), lane.Bottom() - height, 1.0,
                      height, colour, opacity);
    }

    DrawText(cr, name, 10.0, lane.top + 16.0, plotstyle::kLabelSize, plotstyle::kText);
    // Counts the time and value pairs, not the bars drawn.
    const std::size_t hints = std::min(times.size(), values.size());
    const std::string count = std::to_string(hints) + (hints == 1 ? " hint" : " hints");
    DrawText(cr, count, 10.0, lane.top + 32.0, plotstyle::kSmallSize, plotstyle::kMutedText);
}
