// The program's options, as the command line gives them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Shard.h"

// Runs over a whole library: where the inputs come from, which of them this run takes,
// where their data files go, and the record the run leaves.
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

struct CommandLine {
    std::vector<std::string> inputs;  // "-" is standard input
    bool demo = false;                // also when no input is given
    std::optional<std::string> output;
    bool labels = false;
    std::optional<std::string> labelsPath;
    std::optional<std::string> plotPath;
    bool json = false;
    bool quiet = false;
    int jobs = 0;  // 0: one per core
    int packetFrames = 4096;
    std::optional<std::string> modulePath;
    LibraryOptions library;
};

// What parsing asks of the program: run, or stop at once with an exit code (after help,
// the version request or a usage error, whose message is already on standard error).
struct ParseOutcome {
    std::optional<CommandLine> run;
    bool versionAsked = false;
    int exitCode = 0;
};

ParseOutcome ParseCommandLine(int argc, char** argv);
