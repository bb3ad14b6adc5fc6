// The filter graph: holds filters, connects an output pin to an input pin (IPin::Connect,
// so the input pin checks and sets the type under its filter's lock), changes the state
// of all its filters and collects their events (CGraphEvents), which its owner reads as an
// application reads the system's graph: through IMediaEvent.
//
//   CFilterGraph graph;
//   graph.AddFilter(pSource, L"Source");
//   graph.AddFilter(pAnalyser, L"Analyser");
//   graph.ConnectDirect(pSourceOut, pAnalyserIn, nullptr);
//   IMediaEvent* events;  // no reference counted
//   graph.QueryInterface(IID_IMediaEvent, (void**)&events);
//   events->CancelDefaultHandling(EC_COMPLETE);  // each renderer's own EC_COMPLETE
//   graph.Run();
//   events->GetEvent(&code, &status, &filter, INFINITE) ...
//   graph.Stop();
//
// The graph is owned by its creator (on the stack or in a member); its AddRef and Release
// count nothing. Filters are held with a reference until removed or the graph is destroyed,
// which stops the graph, disconnects every pin and takes the filters out.
#pragma once

#include <string>
#include <vector>

#include "platform/dshow/GraphEvents.h"
#include "platform/dshow/PinInterfaces.h"

class CFilterGraph : public IFilterGraph, public IMediaEventSink {
  public:
    CFilterGraph() = default;
    virtual ~CFilterGraph();
    CFilterGraph(const CFilterGraph&) = delete;
    CFilterGraph& operator=(const CFilterGraph&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    // IFilterGraph. A filter without a name is named "Filter N"; VFW_E_DUPLICATE_NAME for a
    // name already in the graph. Connections need a stopped graph.
    STDMETHODIMP AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
    STDMETHODIMP RemoveFilter(IBaseFilter* pFilter) override;
    STDMETHODIMP EnumFilters(IEnumFilters** ppEnum) override;  // E_NOTIMPL
    STDMETHODIMP FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
    STDMETHODIMP ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Reconnect(IPin* ppin) override;  // E_NOTIMPL
    STDMETHODIMP Disconnect(IPin* ppin) override;
    STDMETHODIMP SetDefaultSyncSource() override;  // S_OK: the graph runs without a clock

    // IMediaEventSink: the filters' events, handled as CGraphEvents says. Events that come
    // while the graph stops or is stopped are dropped.
    STDMETHODIMP Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override;

    // State changes: pausing and running go from the rendering filters upstream, stopping
    // from the sources downstream (so a source's thread ends before its receivers stop).
    // Leaving the stopped state starts a new stream: completion is reset.
    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();
    FILTER_STATE GetState() const;

    // The stand-in's own record of the stream, which the system's graph does not offer:
    // waits until every rendering filter has sent EC_COMPLETE or an abort came, whatever the
    // default handling, giving S_OK with the first failure a renderer reported (else S_OK)
    // in *pStatus and the ending event in *pEventCode, or E_ABORT when the time-out
    // (milliseconds, or INFINITE) passes first. VFW_E_WRONG_STATE when the graph is stopped
    // and the stream did not end before. Applications read IMediaEvent instead.
    HRESULT WaitForCompletion(DWORD msTimeout, HRESULT* pStatus, LONG* pEventCode = nullptr);

  private:
    struct Member {
        IBaseFilter* filter;  // with a reference
        std::wstring name;
    };
    // Filters ordered so that every filter comes before the filters feeding it.
    std::vector<IBaseFilter*> DownstreamFirst() const;
    static int CountRenderers(const std::vector<Member>& filters);
    void ResetCompletion();

    std::vector<Member> m_filters;
    FILTER_STATE m_state = State_Stopped;
    int m_nextName = 1;

    CGraphEvents m_events{static_cast<IFilterGraph*>(this)};
};
