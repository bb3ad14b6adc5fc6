// What the analysis engine makes of a stream when it is fed directly, without the filter:
// the reference the filter's hand-off is compared with.
#pragma once

#include <vector>

#include "AnalyseSongRecord.h"
#include "music/Series.h"
#include "music/TavloBeatExtract.h"

// Configures an engine with the rate, feeds it the mono packets in order and analyses a
// song of the given duration.
inline MusicAnalysisData AnalyseDirectly(float rawFS, const std::vector<SamplePacket>& packets,
                                         float songDuration) {
    TavloBeatExtract engine;
    engine.Init(rawFS);
    for (const SamplePacket& packet : packets) engine.ProcessPacket(packet);
    return AnalyseSongRecord(engine, songDuration);
}
