/*
 * Records what a graph's filters report about the running stream and lets other threads wait for
 * it. Notify is the producer: under m_mutex it updates the queue and two separate end records,
 * m_endingEvent for WaitForCompletion and m_renderersDone with its status and event for
 * WaitForRenderers, then wakes the waiters on m_changed. GetEvent consumes the queue, while the
 * other two waits leave their records in place and can be repeated. StartStream has to come first,
 * since Notify drops what arrives outside a stream.
 */
#include "platform/dshow/GraphEvents.h"

#include <chrono>

STDMETHODIMP CGraphEvents::QueryInterface(REFIID riid, void** ppv) {
    // The graph and this object form one COM identity, so all three IUnknown methods go to
    // m_owner; no count is kept here.
    return m_owner->QueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CGraphEvents::AddRef() { return m_owner->AddRef(); }

STDMETHODIMP_(ULONG) CGraphEvents::Release() { return m_owner->Release(); }

template <class Ready>
bool CGraphEvents::WaitUntil(std::unique_lock<std::mutex>& lock, LONG msTimeout, Ready ready) {
    // INFINITE has the bits of -1 as a LONG, so it must be tested before negative values are
    // clamped: otherwise an endless wait would become one of 0 ms. Other negative values, such as
    // -5, do become 0 and just test the condition.
    if (static_cast<DWORD>(msTimeout) == INFINITE) {
        m_changed.wait(lock, ready);
        return true;
    }
    return m_changed.wait_for(lock, std::chrono::milliseconds(msTimeout < 0 ? 0 : msTimeout),
                              ready);
}

STDMETHODIMP CGraphEvents::GetEventHandle(OAEVENT* hEvent) {
    if (hEvent == nullptr) return E_POINTER;
    *hEvent = 0;
    return E_NOTIMPL;
}

STDMETHODIMP CGraphEvents::GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2,
                                    LONG msTimeout) {
    if (lEventCode == nullptr || lParam1 == nullptr || lParam2 == nullptr) return E_POINTER;
    std::unique_lock lock(m_mutex);
    // The queue is tested before any waiting, so events left from a stopped stream can still be
    // read, even with a time-out of 0.
    if (!WaitUntil(lock, msTimeout, [this] { return !m_queue.empty(); })) {
        *lEventCode = 0;
        *lParam1 = *lParam2 = 0;
        return E_ABORT;
    }
    const Event event = m_queue.front();
    m_queue.pop_front();
    *lEventCode = event.code;
    *lParam1 = event.param1;
    *lParam2 = event.param2;
    return S_OK;
}

STDMETHODIMP CGraphEvents::WaitForCompletion(LONG msTimeout, LONG* pEvCode) {
    if (pEvCode == nullptr) return E_POINTER;
    std::unique_lock lock(m_mutex);
    *pEvCode = 0;
    // Nothing can end the stream of a stopped graph: waiting would never end.
    if (m_endingEvent == 0 && !m_streaming) return VFW_E_WRONG_STATE;
    if (!WaitUntil(lock, msTimeout, [this] { return m_endingEvent != 0; })) return E_ABORT;
    *pEvCode = m_endingEvent;
    return S_OK;
}

STDMETHODIMP CGraphEvents::CancelDefaultHandling(LONG lEvCode) {
    if (lEvCode != EC_COMPLETE) return E_INVALIDARG;
    std::lock_guard lock(m_mutex);
    // StartStream does not touch this flag, so the choice holds for later streams too.
    m_defaultComplete = false;
    return S_OK;
}

STDMETHODIMP CGraphEvents::RestoreDefaultHandling(LONG lEvCode) {
    if (lEvCode != EC_COMPLETE) return E_INVALIDARG;
    std::lock_guard lock(m_mutex);
    m_defaultComplete = true;
    return S_OK;
}

// No event the stand-in's filters send carries anything to free.
STDMETHODIMP CGraphEvents::FreeEventParams(LONG, LONG_PTR, LONG_PTR) { return S_OK; }

HRESULT CGraphEvents::Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
    std::lock_guard lock(m_mutex);
    if (!m_streaming) return S_OK;
    const auto status = static_cast<HRESULT>(EventParam1);
    bool ends = false;
    switch (EventCode) {
        case EC_COMPLETE: {
            // The first failure wins, and statuses that come after the renderers' record is closed
            // are ignored.
            if (!m_renderersDone && FAILED(status) && SUCCEEDED(m_status)) m_status = status;
            // With 2 renderers the first EC_COMPLETE gives 1 >= 2, false, and the second 2 >= 2,
            // true. A third still gives true, which is why the queueing branch below also asks for
            // equality.
            const bool all = ++m_completions >= m_expectedCompletions;
            if (all && !m_renderersDone) {
                m_renderersDone = true;
                m_renderersEvent = EC_COMPLETE;
            }
            if (!m_defaultComplete) {
                m_queue.push_back({EventCode, EventParam1, EventParam2});
            } else if (all && m_completions == m_expectedCompletions) {
                // The graph's own completion, once per stream.
                m_queue.push_back({EC_COMPLETE, S_OK, 0});
                ends = true;
            }
            break;
        }
        case EC_ERRORABORT:
        case EC_STREAM_ERROR_STOPPED:
        case EC_USERABORT:
            if (!m_renderersDone) {
                m_renderersDone = true;
                m_renderersEvent = EventCode;
                // A user abort carries no status of its own. For the others a success code in
                // param 1 becomes E_FAIL, so an aborted stream ends with a failure.
                m_status = EventCode == EC_USERABORT ? E_ABORT : FAILED(status) ? status : E_FAIL;
            }
            m_queue.push_back({EventCode, EventParam1, EventParam2});
            ends = true;
            break;
        default:
            m_queue.push_back({EventCode, EventParam1, EventParam2});
            break;
    }
    // Only the first ending event is kept; a later one is queued but does not change
    // WaitForCompletion's answer.
    if (ends && m_endingEvent == 0) m_endingEvent = EventCode;
    // Waiters test different conditions on one variable, so waking a single one could pick a
    // thread that has nothing to do.
    m_changed.notify_all();
    return S_OK;
}

void CGraphEvents::StartStream(int renderers) {
    std::lock_guard lock(m_mutex);
    m_streaming = true;
    m_expectedCompletions = renderers;
    m_completions = 0;
    m_endingEvent = 0;
    m_renderersDone = false;
    m_status = S_OK;
    m_renderersEvent = 0;
}

void CGraphEvents::StopStream() {
    std::lock_guard lock(m_mutex);
    // The end records stay, so a stream that ended before the stop can still be asked for its
    // result.
    m_streaming = false;
}

HRESULT CGraphEvents::WaitForRenderers(DWORD msTimeout, HRESULT* pStatus, LONG* pEventCode) {
    if (pStatus == nullptr) return E_POINTER;
    std::unique_lock lock(m_mutex);
    if (!m_renderersDone && !m_streaming) return VFW_E_WRONG_STATE;
    // The cast turns INFINITE into -1, which WaitUntil casts back and recognises.
    if (!WaitUntil(lock, static_cast<LONG>(msTimeout), [this] { return m_renderersDone; }))
        return E_ABORT;
    *pStatus = m_status;
    if (pEventCode != nullptr) *pEventCode = m_renderersEvent;
    return S_OK;
}
