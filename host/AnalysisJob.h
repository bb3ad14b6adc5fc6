// One song through the analyser: open and decode it, create an analyser object through
// the module's class factory, name its files, connect the source to it in a filter graph,
// run the graph while following the progress, and read the saved data file back.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AnalyserModule.h"
#include "OutputChoices.h"
#include "OutputPaths.h"
#include "PacketFrames.h"
#include "PcmStream.h"
#include "ProgressDisplay.h"
#include "ShortestSong.h"
#include "datastore/MusicAnalysisData.h"
#include "markers/MarkerChoice.h"
#include "view/ViewPage.h"

struct JobRequest {
    int id = 0;
    InputPlan plan;  // the input, how messages name it, and where its files go
    int packetFrames = kDefaultPacketFrames;
    bool hashPcm = false;   // for a manifest: a SHA-256 of the PCM handed to the analyser
    int decodeThreads = 1;  // threads one song's decoding may use
    std::optional<TavloLoudnessScale> loudness;  // none: the analyser's switch file decides
    OutputChoices outputs;  // the picture's, the page's and the markers' options
};

struct JobResult {
    bool ok = false;
    bool cancelled = false;
    // A video found by -r that has no sound track: skipped, not failed.
    bool withoutSound = false;
    std::string error;  // why it failed, one line, without the input's name
    std::vector<std::string> warnings;
    PcmOrigin origin;
    PcmFormat format;
    double songSeconds = 0;
    double elapsedSeconds = 0;
    MusicAnalysisData data;
    std::string dataFileText;  // the saved data file, as written
    // When asked for: the SHA-256 of the interleaved 16-bit PCM as the decoder handed it to
    // the session (after mixing to stereo and resampling; before the session's mono mix),
    // little-endian; it names the audio whatever the tags.
    std::optional<std::string> pcmSha256;
    size_t markerCount = 0;  // markers written to each --markers file
};

JobResult RunAnalysisJob(const JobRequest& request, const AnalyserModule& module,
                         ProgressDisplay& progress, const std::atomic<bool>& cancel);
