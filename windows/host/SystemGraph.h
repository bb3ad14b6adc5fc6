// One song through the system's DirectShow, as a Windows application builds it: the filter
// graph manager, the system's source filter for the file, the analyser created by its CLSID
// through the registry, and the graph manager's intelligent connect from the source's output
// to the analyser's "Input" (it inserts whatever parser and decoder the system has).
#pragma once

#include <windows.h>

#include <string>

struct SongRequest {
    std::wstring input;
    std::wstring dataFile;
    std::wstring labelsFile;  // empty: none
};

struct SongOutcome {
    HRESULT status = E_FAIL;     // the save's status, as the analyser's EC_COMPLETE carries it
    std::string failure;         // what went wrong, when status failed
    double durationSeconds = 0;  // the graph's IMediaSeeking::GetDuration, 0 when unknown
    double songSeconds = 0;      // the stop time of the last media sample analysed
};

// With COM initialised on the calling thread.
SongOutcome AnalyseWithSystemGraph(const SongRequest& request);
