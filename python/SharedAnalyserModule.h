// The analyser module the Python module loads: beside the extension in a build tree, where
// an installation puts it relative to the extension, or the one the filter registry
// records. Loaded on first use and kept for the life of the process.
#pragma once

#include <filesystem>

class AnalyserModule;

// Thread-safe. Throws AnalysisFailure naming the places looked at, or why loading failed;
// a later call tries again.
const AnalyserModule& SharedAnalyserModule();
