// What the analysis engine makes of a stream when it is fed directly, without the filter:
// the reference the filter's hand-off is compared with.
#pragma once

#include <cstdint>
#include <vector>

#include "music/Series.h"
#include "music/TavloBeatExtract.h"

struct DirectAnalysis {
    float tempo = 0.0f;
    FloatSeries cutHintTime, cutHintValue;
    FloatSeries flashHintTime, flashHintValue;
    FloatSeries loudnessTime, loudnessValue;
    int16_t sampleMin = 0;
    int16_t sampleMax = 0;
    double meanPacketMean = 0.0;
    double meanPacketVar = 0.0;
};

// Configures an engine with the rate, feeds it the mono packets in order and analyses a
// song of the given duration.
inline DirectAnalysis AnalyseDirectly(float rawFS, const std::vector<SamplePacket>& packets,
                                      float songDuration) {
    TavloBeatExtract engine;
    engine.Init(rawFS);
    for (const SamplePacket& packet : packets) engine.ProcessPacket(packet);
    DirectAnalysis r;
    engine.AnalyseSong(songDuration, r.tempo, r.cutHintTime, r.cutHintValue, r.flashHintTime,
                       r.flashHintValue, r.loudnessTime, r.loudnessValue, r.sampleMin, r.sampleMax,
                       r.meanPacketMean, r.meanPacketVar);
    return r;
}
