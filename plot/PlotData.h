// Everything one song's picture shows.
#pragma once

#include <string>
#include <vector>

#include "datastore/MusicAnalysisData.h"
#include "markers/GridBeat.h"
#include "waveform/WaveformEnvelope.h"

struct PlotData {
    std::string fileName;  // shown in the title as given (UTF-8 expected, other bytes shown as '?')
    double durationSeconds = 0.0;
    WaveformEnvelope waveform;
    // The song's descriptors as the data file holds them; the tempo, the loudness curve and
    // the hints are drawn. Where a time and a value series differ in length, the extra
    // entries are ignored.
    MusicAnalysisData descriptors;
    // A beat grid the program fitted, drawn as faint lines across the lanes (the fainter, the
    // less a hint supports the beat); empty unless asked for, and then nothing is drawn.
    std::vector<GridBeat> beats;
};
