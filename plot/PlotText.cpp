/*
 * Puts numbers into words for the picture, with a fixed phrase where a value is unusable, and
 * replaces bytes that are not valid UTF-8.
 */
#include "plot/PlotText.h"

#include <cmath>
#include <cstdio>

#include "hostkit/DurationText.h"
#include "hostkit/Utf8Text.h"

std::string SanitiseUtf8(const std::string& text) { return ReplaceInvalidUtf8(text, "?"); }

std::string FormatDuration(double seconds) {
    // A duration of zero is still formatted, unlike a tempo of zero, which counts as unknown.
    if (!std::isfinite(seconds) || seconds < 0.0) {
        return "duration unknown";
    }
    return DurationText(seconds);
}

std::string FormatTempo(float tempo) {
    if (!std::isfinite(tempo) || tempo <= 0.0f) {
        return "tempo unknown";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f BPM", static_cast<double>(tempo));
    return text;
}
