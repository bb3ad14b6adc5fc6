// What the last MusicAnalysisDS::Save wrote, for the host to report.
#pragma once

#include <string>

#include "platform/Win32Types.h"

struct MusicAnalysisSaveResult {
    // Save's own result: S_OK only when every asked file was written.
    HRESULT result = E_UNEXPECTED;
    bool dataFileWritten = false;
    bool secondFileAsked = false;  // Save was given a non-empty second file name
    bool secondFileWritten = false;
    // Empty on success; otherwise "<file>: <why>" for each file not written, joined by "; ".
    std::string reason = "no save has run";
};
