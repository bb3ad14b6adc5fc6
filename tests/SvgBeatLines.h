// The beat lines of a picture drawn as SVG (Cairo writes one path per line, styled with the
// beat colour), and the picture without them.
#pragma once

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "plot/PlotStyle.h"

namespace tavlotest {

struct SvgBeatLine {
    double x;
    double opacity;
};

inline std::string BeatStroke() {
    const auto percent = [](double part) { return std::to_string(std::lround(part * 100)) + "%"; };
    return "stroke:rgb(" + percent(plotstyle::kBeat.r) + "," + percent(plotstyle::kBeat.g) + "," +
           percent(plotstyle::kBeat.b) + ")";
}

inline std::regex BeatPath() {
    return std::regex("<path style=\"[^\"]*" +
                      std::regex_replace(BeatStroke(), std::regex(R"([()])"), R"(\$&)") +
                      ";stroke-opacity:([0-9.]+);[^\"]*\" d=\"M ([0-9.]+) [^\"]*\"/>\n?");
}

inline std::vector<SvgBeatLine> SvgBeatLines(const std::string& svg) {
    std::vector<SvgBeatLine> lines;
    const std::regex path = BeatPath();
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), path); it != std::sregex_iterator();
         ++it)
        lines.push_back({std::stod((*it)[2]), std::stod((*it)[1])});
    return lines;
}

inline std::string WithoutSvgBeatLines(const std::string& svg) {
    return std::regex_replace(svg, BeatPath(), "");
}

}  // namespace tavlotest
