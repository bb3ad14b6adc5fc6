// The song's picture, drawn by the plot module (Cairo), which is loaded for the first picture.
#pragma once

#include <string>

#include "plot/PlotData.h"

// EncodePlot's contract: true with the PNG or SVG bytes for `path`'s extension in `bytes`, or
// false with a one-line message in `error` (also when the plot module cannot be loaded).
bool EncodePlotByModule(const PlotData& data, const std::string& path, std::string& bytes,
                        std::string& error);
