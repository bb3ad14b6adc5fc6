// The shortest song a host analyses: below a second there is too little to find a tempo in.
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
