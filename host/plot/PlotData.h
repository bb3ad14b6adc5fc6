// Everything one song's picture shows.
#pragma once

#include <string>
#include <vector>

#include "host/plot/WaveformEnvelope.h"

struct PlotData {
    std::string fileName;  // shown in the title as given (UTF-8 expected, other bytes shown as '?')
    double durationSeconds = 0.0;
    float tempo = 0.0f;  // beats per minute
    WaveformEnvelope waveform;
    // Time series in seconds from the start of the song; values 0..1. Where a time and a value
    // series differ in length, the extra entries are ignored.
    std::vector<float> loudnessTime;
    std::vector<float> loudnessValue;
    std::vector<float> cutHintTime;
    std::vector<float> cutHintValue;
    std::vector<float> flashHintTime;
    std::vector<float> flashHintValue;
};
