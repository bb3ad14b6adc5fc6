// What the last MusicAnalysisDS::Save wrote, for the host to report.
#pragma once

#include <string>

#include "datastore/FileIdentity.h"
#include "platform/Win32Types.h"

struct MusicAnalysisSaveResult {
    // Save's own result: S_OK only when every asked file was written.
    HRESULT result = E_UNEXPECTED;
    bool dataFileWritten = false;
    bool secondFileAsked = false;  // Save was given a non-empty second file name
    bool secondFileWritten = false;
    // The files this save put in place (unknown for one it did not), so that a caller whose
    // later step fails removes only a file that is still the one written here.
    FileIdentity dataFileIdentity;
    FileIdentity secondFileIdentity;
    // Empty on success; otherwise "<file>: <why>" for each file not written, joined by "; ".
    std::string reason = "no save has run";
};
