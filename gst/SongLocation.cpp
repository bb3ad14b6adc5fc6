/*
 * Splits a file name pattern once into the text before and after its song index, then builds each
 * song's name by joining the two halves around the padded number. Parse refuses a pattern it
 * cannot reduce to plain text, so For has no failure to report and never interprets a '%'.
 */
#include "SongLocation.h"

#include <cctype>

namespace {
constexpr int kWidestIndex = 20;
}

std::optional<SongLocation> SongLocation::Parse(const std::string& pattern, std::string& why) {
    SongLocation location;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Text belongs to the first half until the index has been met: "a%%b%03d.json" is kept as
        // "a%b" and ".json" with width 3, and song 7 becomes "a%b007.json".
        std::string& text = location.m_hasIndex ? location.m_after : location.m_before;
        if (pattern[i] != '%') {
            text += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            text += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        int width = 0;
        if (j < pattern.size() && pattern[j] == '0') {
            ++j;
            // Stopping as soon as width passes 20 keeps a long run of digits from overflowing the
            // int.
            while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j])) &&
                   width <= kWidestIndex)
                width = width * 10 + (pattern[j++] - '0');
            if (width == 0 || width > kWidestIndex) {
                why = "the width of the song index must be 1 to 20 digits";
                return std::nullopt;
            }
        }
        if (j >= pattern.size() || pattern[j] != 'd') {
            why = "only \"%d\", \"%0Nd\" and \"%%\" may follow a '%'";
            return std::nullopt;
        }
        if (location.m_hasIndex) {
            why = "it may hold the song index only once";
            return std::nullopt;
        }
        location.m_hasIndex = true;
        location.m_width = width;
        i = j;
    }
    return location;
}

std::string SongLocation::For(int index) const {
    if (!m_hasIndex) return m_before;
    std::string digits = std::to_string(index);
    // The width is a minimum: with width 2, song 123 keeps its three digits.
    if (static_cast<int>(digits.size()) < m_width)
        digits.insert(0, static_cast<size_t>(m_width) - digits.size(), '0');
    return m_before + digits + m_after;
}
