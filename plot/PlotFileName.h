// The picture formats, told by a file name's extension; apart from the drawing, so that a
// program can judge its options without loading the drawing library.
#pragma once

#include <string>

enum class PlotFormat { Png, Svg, Unknown };

// ".png" or ".svg", in any case; anything else is Unknown.
PlotFormat PlotFormatOf(const std::string& path);

// Whether `path` names a picture RenderPlot draws: a ".png" or ".svg" file, in any case.
bool IsPlotFileName(const std::string& path);
