// Merging the manifests of a library's shards into one, sorted by input, with the counts.
// One line per input: where an input has several (a shard run again, a manifest given
// twice), the last one read wins, and the input is named as duplicated.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Manifest.h"

// What the merge takes from one manifest line.
struct ManifestLineSummary {
    std::string key;    // the input's bytes ("input_bytes" where given, else "input")
    std::string input;  // as shown
    ManifestStatus status = ManifestStatus::failed;
    double seconds = 0;
    std::string error;
};

// The line (without its newline) read as an entry: an object with a string "input", a known
// "status", and "seconds", "tempo" and "duration" (where not null) finite numbers from 0
// (seconds at most kLongestEntrySeconds). Nothing for anything else.
std::optional<ManifestLineSummary> ReadManifestLine(std::string_view line);

// No input takes longer (30 years); with it the sum of any merge stays finite.
inline constexpr double kLongestEntrySeconds = 1e9;
// No entry is longer (its paths are at most 4095 bytes, twice, plus hex and an error line).
inline constexpr size_t kLongestManifestLine = 1 << 20;
// The memory the merge's index takes before it is sorted in parts on disk.
inline constexpr size_t kMergeMemory = 64 << 20;

struct MergedManifest {
    ManifestCounts counts;
    double seconds = 0;                   // the time the inputs took, added up
    std::vector<std::string> failures;    // "INPUT: ERROR" for each failed input
    std::vector<std::string> duplicated;  // inputs with more than one line (the last kept)
    // Files that could not be read and lines that are not entries (a run killed while
    // writing leaves none, but a file cut short by other means might).
    std::vector<std::string> problems;
    bool writeFailed = false;  // `write` refused a line
};

// The merged lines go to `write` in order of their inputs' bytes, each whole with its
// newline; `write` returns false to stop (the output failed). The lines are not held: an
// index of them (the input and where the line lies) is sorted, in parts written to
// temporary files beyond kMergeMemory, and the lines are read again from the manifests as
// they are written. Memory stays within that bound whatever the manifests' size, but for
// the failed inputs' lines kept for the report.
MergedManifest MergeManifests(const std::vector<std::string>& paths,
                              const std::function<bool(std::string_view)>& write,
                              size_t memory = kMergeMemory);
