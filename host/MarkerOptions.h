// The options that ask for editors' markers: where they go, in which formats, which hints
// become markers and how they are thinned, and the mode that makes them from data files
// made earlier without analysing again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "markers/MarkerChoice.h"
#include "markers/MarkerFormat.h"

namespace CLI {
class App;
}

struct MarkerRequest {
    std::vector<std::string> targets;   // --markers: files, or directories for several inputs
    std::vector<MarkerFormat> formats;  // --marker-format: for targets without an extension
    MarkerChoice choice;
    bool kindsChosen = false;  // --marker-kinds given (else a page marks every kind)
    bool fromData = false;            // --from-data: the inputs are data files
    std::optional<std::string> song;  // --song: the song of the one data file

    bool Wanted() const { return !targets.empty(); }
};

// The options as typed, read after parsing (so that messages name them as given).
struct MarkerOptionTexts {
    std::vector<std::string> formats;
    std::string kinds;
    std::string minStrength;
    std::string minGap;
    std::string everyNthBeat;
    std::string offset;
    std::string silenceGate;
    std::string fps;
};

void AddMarkerOptions(CLI::App& app, MarkerRequest& request, MarkerOptionTexts& texts);

// Reads the texts into the request; the reason of a usage error, empty when all is well.
std::string ReadMarkerOptions(const CLI::App& app, const MarkerOptionTexts& texts,
                              size_t inputCount, MarkerRequest& request);
