// Many files analysed on a few threads at once, results in input order.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AnalysisFailure.h"
#include "AnalysisOutcome.h"
#include "filter/IMediaAnalyser.h"

class AnalyserModule;

using FileOutcome = std::variant<AnalysisOutcome, AnalysisFailure>;

// Analyses each path on one of `jobs` threads; the outcomes are in the order of `paths`.
// Once `cancel` is set no further file is started, and those not started come back as
// "interrupted" failures.
std::vector<FileOutcome> AnalyseFiles(const AnalyserModule& module,
                                      const std::vector<std::string>& paths, unsigned jobs,
                                      int packetFrames, const std::atomic<bool>& cancel,
                                      std::optional<TavloLoudnessScale> loudness = std::nullopt);
