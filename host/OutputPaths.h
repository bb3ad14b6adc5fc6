// Where each input's data file, label track and picture go.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CommandLine.h"

// A combination of options that cannot be honoured; the message says why.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct MarkerFile {
    std::filesystem::path path;
    MarkerFormat format;
};

struct InputPlan {
    std::string input;  // a path or "-"; empty for the demo song
    bool demo = false;
    std::string display;             // how messages name it (control characters written out)
    std::filesystem::path dataFile;  // empty when it goes to standard output
    std::optional<std::filesystem::path> labelsFile;
    std::optional<std::filesystem::path> plotFile;
    std::optional<std::filesystem::path> viewFile;  // the song's page
    bool dataToStandardOutput = false;              // -o -
    bool dataOnlyPrinted = false;  // --json without -o: the data file is printed, not left
    bool foundBySearch = false;    // found by -r, neither named nor listed
    std::vector<MarkerFile> markerFiles = {};  // --markers
};

// Whether the data file is left anywhere (with no data file left, the analyser saves it in a
// private directory that goes with the song).
inline bool LeavesDataFile(const InputPlan& plan) {
    return !plan.dataToStandardOutput && !plan.dataOnlyPrinted;
}

// The name the demo song's files take in the current directory.
inline constexpr const char* kDemoName = "demo";
// The index page of several songs' pages, in the --view directory.
inline constexpr const char* kViewIndexName = "index.html";

// The name a stream on standard input gives its files.
inline constexpr const char* kStdinName = "stdin";

// The -o that sends the data file to standard output.
inline constexpr const char* kStandardOutputTarget = "-";

// The --markers files of an input whose files are named `base` + ".EXT" (beside it, or in
// `tree` below a directory target). Throws UsageError for a file target with several inputs,
// a directory without --marker-format, a file whose extension names no format without
// exactly one --marker-format.
std::vector<MarkerFile> PlanMarkerFiles(const MarkerRequest& request, size_t inputCount,
                                        const std::filesystem::path& beside,
                                        const std::string& base,
                                        const std::filesystem::path& tree = {});

// Throws UsageError for an -o, --labels, --plot or --view that names one file for several
// inputs, a picture of another type than PNG or SVG, a page not named .html or .htm, or two
// inputs that would write the same file.
std::vector<InputPlan> PlanOutputs(const CommandLine& line);

// The index of the songs' pages, for a --view that names a directory; nothing otherwise.
std::optional<std::filesystem::path> ViewIndexFile(const CommandLine& line);
