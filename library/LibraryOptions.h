// Runs over a whole library: where the inputs come from, which of them this run takes,
// where their data files go, and the record the run leaves. Any front end fills it in (the
// program from its command line, the Python module from its arguments).
#pragma once

#include <optional>
#include <string>

#include "Shard.h"

struct LibraryOptions {
    std::optional<std::string> filesFrom;  // a list of paths; "-" is standard input
    bool nulSeparated = false;             // the list is NUL-separated (find -print0)
    bool recursive = false;                // directories among the inputs are searched
    std::optional<std::string> keepTreeRoot;
    std::optional<Shard> shard;
    std::optional<std::string> manifest;
    bool skipUpToDate = false;
    bool mergeManifests = false;  // the inputs are manifests to merge

    // The inputs form a library's sorted, de-duplicated list (which shards are cut from).
    bool ListsInputs() const { return filesFrom || recursive || shard; }
    // Each finished input leaves a record beside its data file.
    bool KeepsRecords() const { return manifest || skipUpToDate; }
};
