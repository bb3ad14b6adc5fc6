// What a Windows application does with the system's graph to find a pin and to read a
// renderer's own completion; the console host and the Wine suites both use it.
#pragma once

#include <control.h>
#include <strmif.h>
#include <windows.h>

#include <string>

// The first pin of the filter in that direction; VFW_E_NOT_FOUND when it has none.
HRESULT FindPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin);

// With EC_COMPLETE's default handling cancelled (so the graph hands each renderer's event
// over as it comes): reads the graph's events until the analyser's EC_COMPLETE and returns
// its first parameter, the save's status. An abort of the stream ends the wait with its
// error. `failure` (may be null) says what went wrong when the result is a failure.
//
// GetEvent is called with a bounded time-out and called again when it passes: Wine's graph
// answers an INFINITE GetEvent with E_ABORT at once, where Windows blocks.
HRESULT WaitForAnalyser(IMediaEvent* events, IBaseFilter* analyser, std::string* failure);
