// The events of a filter graph: what its filters notify, as its application reads them
// through IMediaEvent, and the graph's own record of how the stream ended.
//
// EC_COMPLETE has default handling, as in the system's graph manager: the renderers'
// EC_COMPLETEs are counted, not queued, and once every renderer has sent one the graph
// queues one EC_COMPLETE of its own, with S_OK and no filter, whatever status the renderers
// reported; WaitForCompletion returns then. After CancelDefaultHandling(EC_COMPLETE) each
// renderer's EC_COMPLETE is queued as it came (param 1: its status, param 2: the filter)
// and WaitForCompletion waits until an abort or its time-out. Every other event is queued.
// EC_ERRORABORT, EC_STREAM_ERROR_STOPPED and EC_USERABORT also end WaitForCompletion.
//
// Separately from that, the graph keeps the first failure any renderer reported, for its
// owner's WaitForRenderers. Events that come while the graph is stopped are dropped.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/dshow/FilterInterfaces.h"

class CGraphEvents : public IMediaEvent {
  public:
    // `owner`: the graph, which answers QueryInterface and holds the references.
    explicit CGraphEvents(IUnknown* owner) : m_owner(owner) {}
    CGraphEvents(const CGraphEvents&) = delete;
    CGraphEvents& operator=(const CGraphEvents&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IMediaEvent. The time-outs are milliseconds or INFINITE; E_ABORT when one passes.
    STDMETHODIMP GetEventHandle(OAEVENT* hEvent) override;  // E_NOTIMPL: no event handles
    STDMETHODIMP GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2,
                          LONG msTimeout) override;
    // S_OK with the event that ended the stream; VFW_E_WRONG_STATE when the graph is stopped
    // and the stream did not end before.
    STDMETHODIMP WaitForCompletion(LONG msTimeout, LONG* pEvCode) override;
    // E_INVALIDARG for an event without default handling (all but EC_COMPLETE).
    STDMETHODIMP CancelDefaultHandling(LONG lEvCode) override;
    STDMETHODIMP RestoreDefaultHandling(LONG lEvCode) override;
    STDMETHODIMP FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) override;

    // From the graph's filters (its IMediaEventSink).
    HRESULT Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);

    // A new stream with `renderers` rendering filters: nothing has ended yet. Events queued
    // before stay queued.
    void StartStream(int renderers);
    // The graph stops: later events are dropped.
    void StopStream();

    // The graph's own record: waits until every renderer has sent EC_COMPLETE or an abort
    // came, whatever the default handling, and gives the first failure a renderer reported
    // (else S_OK), or the abort's error, and the event that ended the stream.
    HRESULT WaitForRenderers(DWORD msTimeout, HRESULT* pStatus, LONG* pEventCode);

  private:
    struct Event {
        LONG code;
        LONG_PTR param1;
        LONG_PTR param2;
    };
    template <class Ready>
    bool WaitUntil(std::unique_lock<std::mutex>& lock, LONG msTimeout, Ready ready);

    IUnknown* const m_owner;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Event> m_queue;
    bool m_defaultComplete = true;
    bool m_streaming = false;  // between StartStream and StopStream
    int m_expectedCompletions = 0;
    int m_completions = 0;
    // The stream as the application sees it (WaitForCompletion).
    LONG m_endingEvent = 0;
    // The stream as the renderers reported it (WaitForRenderers).
    bool m_renderersDone = false;
    HRESULT m_status = S_OK;
    LONG m_renderersEvent = 0;
};
