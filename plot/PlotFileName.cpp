/*
 * Judges the format by the path's lower-cased extension alone, without opening the file; the
 * yes-or-no check rests on the same function, so the two can't disagree.
 */
#include "plot/PlotFileName.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

PlotFormat PlotFormatOf(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes of a UTF-8 name can be.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png"   ? PlotFormat::Png
           : extension == ".svg" ? PlotFormat::Svg
                                 : PlotFormat::Unknown;
}

bool IsPlotFileName(const std::string& path) { return PlotFormatOf(path) != PlotFormat::Unknown; }
