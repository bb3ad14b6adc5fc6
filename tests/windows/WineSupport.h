// What the suites in Wine's DirectShow share: COM for the process, the prepared inputs
// (make-wine-data) and the Linux results, the data file's members as written, and graphs
// built by the system's filter graph manager.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "../../windows/host/ComRef.h"
#include "../../windows/host/GraphEvents.h"
#include "filter/IMediaAnalyser.h"
#include "platform/dshow/DirectShowSystem.h"

namespace winetest {

using ::ComRef;

// The directory make-wine-data filled ($TAVLO_WINE_DATA, a Windows path).
std::wstring DataDir();
std::wstring DataFile(const std::wstring& name);
// The analyser DLL's path (the build's, as a Windows path).
std::wstring ModulePath();

std::string ReadBytes(const std::wstring& path);
// The data file's top-level members ("tempo", "cutHints", ...) exactly as the text has them.
std::map<std::string, std::string> TopLevelMembers(const std::string& dataFileText);

// Waits for the graph's EC_COMPLETE with default handling (WaitForCompletion).
HRESULT WaitForCompletion(IMediaEvent* events, long* code);
// With default handling cancelled: waits for the analyser's own EC_COMPLETE and returns
// its first parameter (the save's status); the console host's own reading.
inline HRESULT WaitForAnalyserComplete(IMediaEvent* events, IBaseFilter* analyser) {
    return WaitForAnalyser(events, analyser, nullptr);
}

using ::FindPin;

// A graph of the system's filter graph manager holding the analyser (by CLSID, through
// the registry) with its data file named.
struct AnalyserGraph {
    ComRef<IGraphBuilder> graph;
    ComRef<IBaseFilter> analyser;
    ComRef<IPin> analyserInput;
    ComRef<IMediaControl> control;
    ComRef<IMediaEvent> events;
};
HRESULT MakeAnalyserGraph(const std::wstring& dataFile, AnalyserGraph* graph);

// File Source (Async) loading the WAV, and the WAVE Parser connected to it, in the graph;
// the parser's output pin is handed back, not yet connected.
HRESULT AddWaveParser(AnalyserGraph* graph, const std::wstring& wav, IPin** parserOutput);

// A WAV file's format and interleaved 16-bit samples (the files make-wine-data writes).
struct WavSamples {
    WORD channels = 0;
    DWORD rate = 0;
    WORD bits = 0;
    std::vector<int16_t> samples;
};
WavSamples ReadWav(const std::wstring& path);

}  // namespace winetest
