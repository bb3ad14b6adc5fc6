// Merging the manifests of a library's shards into one, sorted by input, with the counts.
#pragma once

#include <string>
#include <vector>

#include "Manifest.h"

struct MergedManifest {
    std::vector<std::string> lines;  // whole lines as written (with their newline), by input
    ManifestCounts counts;
    double seconds = 0;                 // the time the inputs took, added up
    std::vector<std::string> failures;  // "INPUT: ERROR" for each failed input
    // Files that could not be read and lines that are not entries (a run killed while
    // writing leaves none, but a file cut short by other means might).
    std::vector<std::string> problems;
};

MergedManifest MergeManifests(const std::vector<std::string>& paths);
