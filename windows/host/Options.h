// The console host's command line: FILE..., -o PATH, --labels[=PATH], --json, -q/--quiet,
// -h/--help. Arguments arrive as UTF-16 (the wide command line).
#pragma once

#include <optional>
#include <string>
#include <vector>

struct HostOptions {
    std::vector<std::wstring> inputs;
    std::wstring output;  // -o: the data file (one input) or a directory (ending in \ or /)
    bool labels = false;
    std::wstring labelsPath;  // --labels=PATH
    bool json = false;
    bool quiet = false;
    bool help = false;
};

// The options, or nothing with *error saying what is wrong (a usage error).
std::optional<HostOptions> ParseHostOptions(const std::vector<std::wstring>& args,
                                            std::string* error);

extern const char* const kHostUsage;

// Where an input's data file and label track go: FILE.mmdf.json and FILE.labels.txt beside
// the input, or in the -o directory, or the -o file itself.
struct HostPlan {
    std::wstring input;
    std::wstring dataFile;
    std::wstring labelsFile;  // empty: none
};
std::optional<std::vector<HostPlan>> PlanHostOutputs(const HostOptions& options,
                                                     std::string* error);
