// The drawing of the pictures as a module of its own (libtavloplot.so), so that a run without
// --plot never loads Cairo and the libraries it brings: the program loads the module for the
// first picture it draws. Its one export is EncodePlot with the default size.
#pragma once

#include <string>

#include "plot/PlotData.h"

constexpr const char* kPlotModuleFileName = "libtavloplot.so";
constexpr const char* kPlotModuleEntry = "TavloEncodePlot";

// EncodePlot(data, path, bytes, error): true with the picture in *bytes, or false with a
// one-line message in *error. Never throws.
using PlotModuleEntry = bool (*)(const PlotData* data, const char* path, std::string* bytes,
                                 std::string* error);
