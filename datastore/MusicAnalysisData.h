// One song's analysis data as plain values: what the data file holds.
#pragma once

#include <cstdint>
#include <vector>

// Times in seconds from the start of the song and the descriptor's values, pair by pair.
struct TimedSeries {
    std::vector<float> time;
    std::vector<float> value;

    bool operator==(const TimedSeries&) const = default;
};

struct MusicAnalysisData {
    float tempo = 0.0f;  // beats per minute
    TimedSeries cutHints;
    TimedSeries flashHints;
    TimedSeries loudness;
    int16_t sampleMin = 0;
    int16_t sampleMax = 0;
    double meanPacketMean = 0.0;
    double meanPacketVar = 0.0;

    bool operator==(const MusicAnalysisData&) const = default;
};
