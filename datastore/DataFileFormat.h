// The analysis data file: a JSON object (see FORMAT.md) holding one MusicAnalysisData.
#pragma once

#include <cstdint>
#include <string>

#include "datastore/FileStatus.h"
#include "datastore/MusicAnalysisData.h"

inline constexpr const char* kDataFileFormatName = "MMDF";
inline constexpr int32_t kMMDFVersion = 1;

// The file's text for the data. Fails with ERROR_INVALID_DATA (and leaves text alone) when
// a series has times and values of unequal length or a value is not finite, since JSON has
// no numbers for those.
FileStatus FormatDataFile(const MusicAnalysisData& data, std::string& text);

// Reads and validates a file's text. On failure returns false, leaves data alone and says
// why in error.
bool ParseDataFile(const std::string& text, MusicAnalysisData& data, std::string& error);
