// Draws one song's descriptors as a PNG or SVG picture.
#pragma once

#include <string>

#include "plot/PlotData.h"
#include "plot/PlotFileName.h"

struct PlotSize {
    int width = 1600;
    int height = 600;
};

// Draws the picture, as PNG or SVG by the extension of `path` (which is not written), into
// `bytes`. On failure returns false with a one-line message in `error`; never throws.
bool EncodePlot(const PlotData& data, const std::string& path, std::string& bytes,
                std::string& error, PlotSize size = {});

// Writes the picture to `path`, as PNG or SVG by its extension (".png" or ".svg", any case).
// On failure (unknown extension, size out of range, a file that cannot be written) returns false
// with a one-line message in `error` and leaves no partial file behind; never throws. The file
// is written as the data file is (AtomicFileWrite): whole or not at all, a link replaced and
// never followed, the earlier file's permissions kept.
bool RenderPlot(const PlotData& data, const std::string& path, std::string& error,
                PlotSize size = {});
