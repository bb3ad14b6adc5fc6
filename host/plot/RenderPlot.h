// Draws one song's descriptors as a PNG or SVG picture.
#pragma once

#include <string>

#include "host/plot/PlotData.h"

struct PlotSize {
    int width = 1600;
    int height = 600;
};

// Writes the picture to `path`, as PNG or SVG by its extension (".png" or ".svg", any case).
// On failure (unknown extension, size out of range, a file that cannot be written) returns false
// with a one-line message in `error` and leaves no partial file behind; never throws.
bool RenderPlot(const PlotData& data, const std::string& path, std::string& error,
                PlotSize size = {});
