#include "markers/FfmetadataWriter.h"

#include <algorithm>
#include <cmath>

#include "markers/MarkerTextEscape.h"

namespace {

std::string Escaped(const std::string& text) {
    std::string escaped;
    for (const char c : OneLineText(text)) {
        if (c == '=' || c == ';' || c == '#' || c == '\\') escaped += '\\';
        escaped += c;
    }
    // FFmpeg 5.1 reads a line whose last character is an escaped backslash as going on past
    // its line break; a space after it keeps the value on its line.
    if (!escaped.empty() && escaped.back() == '\\') escaped += ' ';
    return escaped;
}

long long Millis(double seconds) { return std::llround(seconds * 1000.0); }

}  // namespace

std::string FormatFfmetadata(const MarkerDocument& document) {
    std::string text = ";FFMETADATA1\ntitle=" + Escaped(document.Title()) + "\n";
    const auto& markers = document.markers;
    for (size_t i = 0; i < markers.size(); ++i) {
        const long long start = Millis(markers[i].time);
        const long long end = i + 1 < markers.size()
                                  ? Millis(markers[i + 1].time)
                                  : std::max(start, Millis(document.songSeconds));
        text += "\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(start) +
                "\nEND=" + std::to_string(end) + "\ntitle=" + Escaped(markers[i].text) + "\n";
    }
    return text;
}
