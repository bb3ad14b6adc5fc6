// The engine's end-of-stream results as one record: the data file's MusicAnalysisData, so
// that tests and benchmarks compare and read whole songs' descriptors instead of spelling
// out each of AnalyseSong's places.
#pragma once

#include <cmath>
#include <ostream>

#include "datastore/MusicAnalysisData.h"
#include "music/TavloBeatExtract.h"

// Runs AnalyseSong once. The scalars start at values it never leaves (no number, an empty
// sample range), so a result it fails to write shows in the record.
inline MusicAnalysisData AnalyseSongRecord(const TavloBeatExtract& engine, float songDuration) {
    MusicAnalysisData r;
    r.tempo = NAN;
    r.sampleMin = 1;
    r.sampleMax = -1;
    r.meanPacketMean = NAN;
    r.meanPacketVar = NAN;
    engine.AnalyseSong(songDuration, r.tempo, r.cutHints.time, r.cutHints.value, r.flashHints.time,
                       r.flashHints.value, r.loudness.time, r.loudness.value, r.sampleMin,
                       r.sampleMax, r.meanPacketMean, r.meanPacketVar);
    return r;
}

// For GoogleTest's messages: every member, the series in full.
inline void PrintTo(const TimedSeries& series, std::ostream* os) {
    *os << "{time:";
    for (float t : series.time) *os << ' ' << t;
    *os << "; value:";
    for (float v : series.value) *os << ' ' << v;
    *os << '}';
}

inline void PrintTo(const MusicAnalysisData& data, std::ostream* os) {
    const std::streamsize precision = os->precision(17);
    *os << "{tempo " << data.tempo << ", cutHints ";
    PrintTo(data.cutHints, os);
    *os << ", flashHints ";
    PrintTo(data.flashHints, os);
    *os << ", loudness ";
    PrintTo(data.loudness, os);
    *os << ", sampleRange " << data.sampleMin << ".." << data.sampleMax << ", meanPacketMean "
        << data.meanPacketMean << ", meanPacketVar " << data.meanPacketVar << '}';
    os->precision(precision);
}
