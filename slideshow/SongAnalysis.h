// The song of a show through the analyser: decoded as musicanalyse decodes it (a plain WAV
// file read directly, anything else by FFmpeg) and pushed through an AnalysisSession that
// keeps no data file, its level measured on the way for the silence gate.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "datastore/MusicAnalysisData.h"
#include "markers/SongLevel.h"

class AnalyserModule;

struct SongAnalysis {
    MusicAnalysisData data;
    SongLevel level{1};  // the song's level over time, for the silence gate
    double seconds = 0;  // the song's length: the frames decoded over the rate
    int rate = 0;
    int channels = 0;
    std::vector<std::string> warnings;  // what the decoder noticed, a short song
};

// The song cannot be decoded or analysed (the message is the reason, without the name), or
// the run was interrupted.
class SongError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// `progress` gets the seconds decoded so far and the song's expected length (0 if unknown);
// `cancel` stops the work with a SongError.
SongAnalysis AnalyseSong(const AnalyserModule& module, const std::filesystem::path& song,
                         const std::atomic<bool>& cancel,
                         const std::function<void(double, double)>& progress);
