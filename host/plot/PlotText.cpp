/*
 * Turns a song's facts into words that can be drawn. Text is walked one UTF-8 sequence at a time
 * and copied or replaced by '?', while numbers are checked for being finite and in range before
 * they are formatted, so bad input ends as fixed words and not as an error.
 */
#include "host/plot/PlotText.h"

#include <cmath>
#include <cstdio>

#include "host/DurationText.h"

namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0 if there is none.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned int codePoint = 0;
    if (lead < 0x80) {
        // NUL counts as invalid, so it becomes '?' and cannot end the text early where it is read
        // as a C string.
        return lead == 0 ? 0 : 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    // Longer forms than needed are refused: E0 80 80 decodes to 0, which is below 0x800.
    const bool overlong =
        (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    return overlong || surrogate || codePoint > 0x10FFFF ? 0 : length;
}

}  // namespace

std::string SanitiseUtf8(const std::string& text) {
    std::string clean;
    clean.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            clean += '?';
            ++i;
        } else {
            clean.append(text, i, length);
            i += length;
        }
    }
    return clean;
}

std::string FormatDuration(double seconds) {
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
