// Small drawing helpers over Cairo shared by the painters.
#pragma once

#include <cairo.h>

#include <string>

#include "plot/PlotLayout.h"
#include "plot/PlotStyle.h"

enum class TextAlign { Left, Centre, Right };

void SetColour(cairo_t* cr, const PlotColour& colour, double alpha = 1.0);
void FillRectangle(cairo_t* cr, double x, double y, double width, double height,
                   const PlotColour& colour, double alpha = 1.0);
// Width of the text in the given size and weight; the text must be valid UTF-8.
double TextWidth(cairo_t* cr, const std::string& text, double size, bool bold = false);
// Draws text with its baseline at y, aligned on x.
void DrawText(cairo_t* cr, const std::string& text, double x, double y, double size,
              const PlotColour& colour, TextAlign align = TextAlign::Left, bool bold = false);
// The x of a 1-pixel line through the column of this time, kept inside the plot.
double GridLineX(const PlotLayout& layout, double seconds);
