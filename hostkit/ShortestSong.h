// Songs shorter than a second: the analyser gives them a tempo, hints and a loudness point,
// but there is too little in them for these to mean much. The command line analyses them
// with a warning; the Python module refuses them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

constexpr double kShortestSongSeconds = 1.0;

constexpr int64_t ShortestSongFrames(int rate) {
    return static_cast<int64_t>(kShortestSongSeconds * rate);
}

// "too short to analyse: 0.50 s (at least 1 s is needed)"
inline std::string TooShortToAnalyse(int64_t frames, int rate) {
    char text[96];
    std::snprintf(text, sizeof text, "too short to analyse: %.2f s (at least %.0f s is needed)",
                  double(frames) / rate, kShortestSongSeconds);
    return text;
}
