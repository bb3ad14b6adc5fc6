// Saves an analysis through the data store, as the filter does at the end of a stream.
#pragma once

#include <optional>
#include <string>

#include "AnalysisFailure.h"
#include "datastore/MusicAnalysisData.h"

// Writes the data file and, when asked, the label track. On failure, the files this call
// created are removed and the failure (FailureKind::Save) names the file and the reason as
// the command-line host does.
std::optional<AnalysisFailure> SaveResult(const MusicAnalysisData& data,
                                          const std::string& dataFile,
                                          const std::optional<std::string>& labelsFile);
