/*
 * Wraps the Cairo calls the painters share. Each helper sets the colour or font it needs on the
 * context and leaves it set, so a caller can't count on an earlier source or font surviving a
 * call.
 */
#include "plot/PlotCairo.h"

#include <algorithm>
#include <cmath>

namespace {
void SelectFont(cairo_t* cr, double size, bool bold) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}
}  // namespace

void SetColour(cairo_t* cr, const PlotColour& colour, double alpha) {
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, alpha);
}

void FillRectangle(cairo_t* cr, double x, double y, double width, double height,
                   const PlotColour& colour, double alpha) {
    SetColour(cr, colour, alpha);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
}

double TextWidth(cairo_t* cr, const std::string& text, double size, bool bold) {
    SelectFont(cr, size, bold);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

void DrawText(cairo_t* cr, const std::string& text, double x, double y, double size,
              const PlotColour& colour, TextAlign align, bool bold) {
    // Needed for left-aligned text too: TextWidth also selects the font that cairo_show_text uses
    // below.
    const double width = TextWidth(cr, text, size, bold);
    const double left = align == TextAlign::Left     ? x
                        : align == TextAlign::Centre ? x - width / 2.0
                                                     : x - width;
    SetColour(cr, colour);
    cairo_move_to(cr, left, y);
    cairo_show_text(cr, text.c_str());
}

double GridLineX(const PlotLayout& layout, double seconds) {
    // A time at the very end maps to PlotRight(), one past the last column, hence the clamp. The
    // added 0.5 centres a one-pixel line on its column; on the boundary it would smear over two.
    // With plotLeft 100 and plotWidth 1466, the end gives 1565.5.
    const double column = std::floor(layout.TimeToX(seconds));
    return std::clamp(column, static_cast<double>(layout.plotLeft),
                      static_cast<double>(layout.PlotRight() - 1)) +
           0.5;
}
