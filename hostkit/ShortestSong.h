// Songs shorter than a second: the analyser gives them a tempo, hints and a loudness point,
// but there is too little in them for these to mean much. The command line, the GStreamer
// element and the Python module analyse them with a warning; a stream without a single
// frame is refused.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

constexpr double kShortestSongSeconds = 1.0;

constexpr int64_t ShortestSongFrames(int rate) {
    return static_cast<int64_t>(kShortestSongSeconds * rate);
}

// Why a stream without a single frame is refused.
constexpr const char* kNoAudioToAnalyse = "no audio to analyse";

// "shorter than a second (0.5 s): its tempo and hints mean little"
inline std::string ShortSongWarning(int64_t frames, int rate) {
    char text[96];
    std::snprintf(text, sizeof text,
                  "shorter than a second (%.1f s): its tempo and hints mean little",
                  static_cast<double>(frames) / rate);
    return text;
}
