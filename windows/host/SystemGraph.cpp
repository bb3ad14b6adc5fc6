/*
 * Builds a DirectShow graph for one song, runs it to its end and reports how the save went. The
 * order matters: the source and the analyser join the graph first, then the output names are set,
 * the pins are connected and completion handling is changed, all before Run. A failed setup step
 * returns early through Failed with its HRESULT and a sentence for the user. After Run, the status
 * comes from WaitForAnalyser, and the times are extras that may stay 0.
 */
#include "SystemGraph.h"

#include <control.h>
#include <evcode.h>
#include <strmif.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include "ComRef.h"
#include "GraphEvents.h"
#include "filter/IMediaAnalyser.h"
#include "platform/WideString.h"

namespace {

std::string Hex(HRESULT hr) {
    char text[16];
    snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// A success code passed in becomes E_FAIL, so FAILED(status) holds for the caller on every early
// return. The text still shows the code as passed.
SongOutcome Failed(HRESULT hr, const std::string& what) {
    SongOutcome outcome;
    outcome.status = FAILED(hr) ? hr : E_FAIL;
    outcome.failure = what + " (" + Hex(hr) + ")";
    return outcome;
}

}  // namespace

SongOutcome AnalyseWithSystemGraph(const SongRequest& request) {
    ComRef<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, graph.PutVoid());
    if (FAILED(hr)) return Failed(hr, "no DirectShow filter graph manager");

    ComRef<IBaseFilter> source;
    hr = graph->AddSourceFilter(request.input.c_str(), L"Source", source.Put());
    if (FAILED(hr)) return Failed(hr, "the system has no source for this file");

    ComRef<IBaseFilter> analyser;
    hr = CoCreateInstance(CLSID_MusicAnalyser, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          analyser.PutVoid());
    if (FAILED(hr)) return Failed(hr, "the music analyser is not registered (regsvr32)");
    hr = graph->AddFilter(analyser.Get(), L"Music Analyser");
    if (FAILED(hr)) return Failed(hr, "the analyser cannot join the graph");

    ComRef<IFileSinkFilter> sink;
    hr = analyser->QueryInterface(IID_IFileSinkFilter, sink.PutVoid());
    if (SUCCEEDED(hr)) hr = sink->SetFileName(request.dataFile.c_str(), nullptr);
    if (FAILED(hr)) return Failed(hr, "the data file name is refused");
    // An empty name means no label track, so the analyser is never asked for one.
    if (!request.labelsFile.empty()) {
        ComRef<IMediaAnalyser> media;
        hr = analyser->QueryInterface(IID_IMediaAnalyser, media.PutVoid());
        if (SUCCEEDED(hr)) hr = media->SetSecondFileName(request.labelsFile.c_str());
        if (FAILED(hr)) return Failed(hr, "the label track name is refused");
    }

    ComRef<IPin> output;
    ComRef<IPin> input;
    hr = FindPin(source.Get(), PINDIR_OUTPUT, output.Put());
    if (SUCCEEDED(hr)) hr = analyser->FindPin(L"Input", input.Put());
    if (FAILED(hr)) return Failed(hr, "the source or the analyser has no pin to connect");
    hr = graph->Connect(output.Get(), input.Get());
    if (FAILED(hr)) return Failed(hr, "the system cannot decode this file to PCM for the analyser");

    ComRef<IMediaEvent> events;
    ComRef<IMediaControl> control;
    hr = graph->QueryInterface(IID_IMediaEvent, events.PutVoid());
    if (SUCCEEDED(hr)) hr = graph->QueryInterface(IID_IMediaControl, control.PutVoid());
    if (FAILED(hr)) return Failed(hr, "the graph has no events or control");
    // The graph's own EC_COMPLETE says S_OK whatever the filter reported; the analyser's
    // carries the save's status.
    hr = events->CancelDefaultHandling(EC_COMPLETE);
    if (FAILED(hr)) return Failed(hr, "the graph's completion handling cannot be changed");

    SongOutcome outcome;
    ComRef<IMediaSeeking> seeking;
    LONGLONG duration = 0;
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaSeeking, seeking.PutVoid())) &&
        SUCCEEDED(seeking->GetDuration(&duration))) {
        // DirectShow media time counts units of 100 ns, so 2150000000 becomes 215 seconds. A graph
        // that cannot tell its duration leaves 0 and the run goes on.
        outcome.durationSeconds = static_cast<double>(duration) / 1e7;
    }

    hr = control->Run();
    if (FAILED(hr)) return Failed(hr, "the graph does not run");
    outcome.status = WaitForAnalyser(events.Get(), analyser.Get(), &outcome.failure);
    // The graph is stopped whether the wait succeeded or failed, and before the last sample times
    // are read.
    control->Stop();

    ComRef<IMediaAnalyser> media;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    if (SUCCEEDED(analyser->QueryInterface(IID_IMediaAnalyser, media.PutVoid())) &&
        SUCCEEDED(media->GetLastSampleTimes(&start, &stop))) {
        outcome.songSeconds = static_cast<double>(stop) / 1e7;
    }
    // This path does not go through Failed, so the code is appended here to give the message the
    // same form.
    if (FAILED(outcome.status)) outcome.failure += " (" + Hex(outcome.status) + ")";
    return outcome;
}
