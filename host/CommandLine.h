// The program's options, as the command line gives them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "LibraryOptions.h"
#include "MarkerOptions.h"
#include "PacketFrames.h"
#include "filter/IMediaAnalyser.h"

struct CommandLine {
    std::vector<std::string> inputs;  // "-" is standard input
    bool demo = false;                // also when no input is given
    std::optional<std::string> output;
    bool labels = false;
    std::optional<std::string> labelsPath;
    std::optional<std::string> plotPath;
    bool plotBeats = false;  // the picture also shows the fitted beat grid
    std::optional<std::string> viewPath;
    std::string viewAudio = "link";  // link, embed or none
    bool json = false;
    bool quiet = false;       // only errors and warnings on standard error
    bool noProgress = false;  // no progress bar (the summaries stay)
    int jobs = 0;             // 0: one per core
    int packetFrames = kDefaultPacketFrames;
    std::optional<std::string> modulePath;
    // --loudness; none: the analyser's switch file decides, as it always has.
    std::optional<TavloLoudnessScale> loudness;
    LibraryOptions library;
    MarkerRequest markers;
};

// What parsing asks of the program: run, or stop at once with an exit code (after help,
// the version request or a usage error, whose message is already on standard error).
struct ParseOutcome {
    std::optional<CommandLine> run;
    bool versionAsked = false;
    int exitCode = 0;
};

ParseOutcome ParseCommandLine(int argc, char** argv);
