/*
 * Sets COM up around the whole test run and gives the suites their files and filter graphs. Paths
 * start from one environment variable or from the build's DLL path, and the file readers work on
 * whole files held in memory. MakeAnalyserGraph comes first and fills an AnalyserGraph, to which
 * AddWaveParser can then add a source. Both builders carry one HRESULT through their steps, so the
 * first failure skips the rest and reaches the caller.
 */
#include "WineSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "platform/WideString.h"

namespace winetest {

namespace {

// COM for the whole suite, in the multithreaded apartment as a console host has it.
class ComEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    }
    void TearDown() override { CoUninitialize(); }
};
// Registered while static objects are initialised, before any test runs. gtest owns the
// environment and deletes it, so nothing here does.
testing::Environment* const g_com = testing::AddGlobalTestEnvironment(new ComEnvironment);

constexpr DWORD kEventWaitMs = 1000;

// The system's WAVE Parser (the MinGW-w64 headers do not name it).
DEFINE_GUID(CLSID_WaveParserFilter, 0xD51BD5A1, 0x7548, 0x11CF, 0xA5, 0x20, 0x00, 0x80, 0xC7, 0x7E,
            0xF5, 0x8A);

std::wstring WindowsPathOfHost(const std::string& host) {
    // Wine's drive Z is the host's root.
    std::wstring path = Utf8ToWide(host);
    // /build/a.dll becomes Z:\build\a.dll; a path without a leading slash just has its separators
    // turned.
    if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    return path;
}

}  // namespace

std::wstring DataDir() {
    const wchar_t* dir = _wgetenv(L"TAVLO_WINE_DATA");
    // An unset and an empty variable are treated alike. Throwing fails the test at once, where a
    // wrong directory would look like missing songs.
    if (dir == nullptr || *dir == L'\0') {
        throw std::runtime_error("TAVLO_WINE_DATA is not set: run scripts/test-windows");
    }
    return dir;
}

std::wstring DataFile(const std::wstring& name) { return DataDir() + L"\\" + name; }

std::wstring ModulePath() { return WindowsPathOfHost(TAVLO_MUSICANALYSER_DLL); }

// A file that cannot be opened gives an empty string, the same as an empty file; callers that care
// must tell the two apart themselves.
std::string ReadBytes(const std::wstring& path) {
    std::string bytes;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr) return bytes;
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
    fclose(file);
    return bytes;
}

// Scans line by line without parsing JSON. A member runs from its own line up to the next
// top-level one, so nested lines, indented deeper, stay part of its text. It therefore depends on
// the writer's layout.
std::map<std::string, std::string> TopLevelMembers(const std::string& text) {
    // The writer puts each top-level member on a line of its own, indented by two spaces.
    std::map<std::string, std::string> members;
    std::string name;
    size_t begin = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(at, 3, "  \"") == 0) {
            // A new member's line closes the one before: begin still marks where that one started.
            if (!name.empty()) members[name] = text.substr(begin, at - begin);
            const size_t close = text.find('"', at + 3);
            name = text.substr(at + 3, close - at - 3);
            begin = at;
        } else if (text.compare(at, 1, "}") == 0 && !name.empty()) {
            // A brace in the first column ends the object and stores the last member. Text cut off
            // before it loses that member.
            members[name] = text.substr(begin, at - begin);
            name.clear();
        }
        at = next;
    }
    return members;
}

// Calls again each time the time-out passes, without an overall limit; any other result, failures
// included, is returned.
HRESULT WaitForCompletion(IMediaEvent* events, long* code) {
    for (;;) {
        const HRESULT hr = events->WaitForCompletion(kEventWaitMs, code);
        if (hr != E_ABORT) return hr;  // E_ABORT: not yet
    }
}

// On failure g keeps whatever was obtained so far, and its ComRefs release it. The data file is
// named before the graph is handed out, so it is known by the time anything runs.
HRESULT MakeAnalyserGraph(const std::wstring& dataFile, AnalyserGraph* g) {
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, g->graph.PutVoid());
    if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(CLSID_MusicAnalyser, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              g->analyser.PutVoid());
    }
    if (SUCCEEDED(hr)) hr = g->graph->AddFilter(g->analyser.Get(), L"Music Analyser");
    ComRef<IFileSinkFilter> sink;
    if (SUCCEEDED(hr)) hr = g->analyser->QueryInterface(IID_IFileSinkFilter, sink.PutVoid());
    if (SUCCEEDED(hr)) hr = sink->SetFileName(dataFile.c_str(), nullptr);
    if (SUCCEEDED(hr)) hr = g->analyser->FindPin(L"Input", g->analyserInput.Put());
    if (SUCCEEDED(hr)) hr = g->graph->QueryInterface(IID_IMediaControl, g->control.PutVoid());
    if (SUCCEEDED(hr)) hr = g->graph->QueryInterface(IID_IMediaEvent, g->events.PutVoid());
    return hr;
}

// The order matters: the reader has an output pin once a file is loaded, and the parser's output
// pin appears once its input is connected and the format read. The local references may go at the
// end, since the graph holds its own to both filters.
HRESULT AddWaveParser(AnalyserGraph* g, const std::wstring& wav, IPin** parserOutput) {
    ComRef<IBaseFilter> reader;
    ComRef<IBaseFilter> parser;
    ComRef<IFileSourceFilter> file;
    HRESULT hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reader.PutVoid());
    if (SUCCEEDED(hr)) hr = reader->QueryInterface(IID_IFileSourceFilter, file.PutVoid());
    if (SUCCEEDED(hr)) hr = file->Load(wav.c_str(), nullptr);
    if (SUCCEEDED(hr)) hr = g->graph->AddFilter(reader.Get(), L"File Source (Async)");
    if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(CLSID_WaveParserFilter, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IBaseFilter, parser.PutVoid());
    }
    if (SUCCEEDED(hr)) hr = g->graph->AddFilter(parser.Get(), L"Wave Parser");
    ComRef<IPin> readerOutput;
    ComRef<IPin> parserInput;
    if (SUCCEEDED(hr)) hr = FindPin(reader.Get(), PINDIR_OUTPUT, readerOutput.Put());
    if (SUCCEEDED(hr)) hr = FindPin(parser.Get(), PINDIR_INPUT, parserInput.Put());
    if (SUCCEEDED(hr)) hr = g->graph->ConnectDirect(readerOutput.Get(), parserInput.Get(), nullptr);
    if (SUCCEEDED(hr)) hr = FindPin(parser.Get(), PINDIR_OUTPUT, parserOutput);
    return hr;
}

WavSamples ReadWav(const std::wstring& path) {
    const std::string bytes = ReadBytes(path);
    WavSamples wav;
    // The casts to uint8_t keep bytes from 0x80 up from being sign-extended and spoiling the upper
    // half of the number.
    auto u16 = [&](size_t at) { return WORD(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return DWORD(u16(at) | DWORD(u16(at + 2)) << 16); };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        throw std::runtime_error("not a WAV file");
    }
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const DWORD size = u32(at + 4);
        if (bytes.compare(at, 4, "fmt ") == 0) {
            // Offsets count from the chunk's start, with 8 bytes of header first: the format tag
            // is at 8, channels at 10, rate at 12, bits per sample at 22.
            wav.channels = u16(at + 10);
            wav.rate = u32(at + 12);
            wav.bits = u16(at + 22);
        } else if (bytes.compare(at, 4, "data") == 0) {
            // The size in the header is limited to the bytes really there, so a cut-off file gives
            // fewer samples instead of a read past the end.
            wav.samples.resize(std::min<size_t>(size, bytes.size() - at - 8) / 2);
            std::memcpy(wav.samples.data(), bytes.data() + at + 8, wav.samples.size() * 2);
        }
        // RIFF chunks are padded to an even length and the size does not count the pad byte: a
        // chunk of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return wav;
}

}  // namespace winetest
