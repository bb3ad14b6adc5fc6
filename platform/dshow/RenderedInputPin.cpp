/*
 * Tracks the end of the stream and reports it to the graph once. EndOfStream and
 * DoCompleteHandling (called from Run) both set m_bCompleteNotified under m_endOfStreamLock, so
 * whichever comes first claims the notice. Active and EndFlush clear the record for a new stream.
 */
#include "platform/dshow/RenderedInputPin.h"

CRenderedInputPin::CRenderedInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock,
                                     HRESULT* phr, LPCWSTR pName)
    : CBaseInputPin(pObjectName, pFilter, pLock, phr, pName) {}

STDMETHODIMP CRenderedInputPin::EndOfStream() {
    const HRESULT hr = CheckStreaming();
    // Success codes other than S_OK, such as S_FALSE, also stop here, and no end is recorded.
    if (hr != S_OK) return hr;
    bool notify = false;
    HRESULT status = S_OK;
    {
        std::lock_guard lock(m_endOfStreamLock);
        m_bAtEndOfStream = TRUE;
        FILTER_STATE state = State_Stopped;
        m_pFilter->GetState(0, &state);
        if (state == State_Running && !m_bCompleteNotified) {
            m_bCompleteNotified = TRUE;
            notify = true;
            // The status is copied under the lock because SetCompletionStatus and ClearEndOfStream
            // can change it.
            status = m_completionStatus;
        }
    }
    // Sent after the lock is released, so the event call does not run while holding it.
    if (notify) m_pFilter->NotifyEvent(EC_COMPLETE, status, 0);
    return S_OK;
}

void CRenderedInputPin::ClearEndOfStream() {
    std::lock_guard lock(m_endOfStreamLock);
    m_bAtEndOfStream = FALSE;
    m_bCompleteNotified = FALSE;
    m_completionStatus = S_OK;
}

STDMETHODIMP CRenderedInputPin::EndFlush() {
    // Cleared before the base ends the flush, so an end of stream arriving afterwards is not
    // wiped.
    ClearEndOfStream();
    return CBaseInputPin::EndFlush();
}

HRESULT CRenderedInputPin::Active() {
    ClearEndOfStream();
    return CBaseInputPin::Active();
}

HRESULT CRenderedInputPin::Run(REFERENCE_TIME tStart) {
    DoCompleteHandling();
    return CBaseInputPin::Run(tStart);
}

void CRenderedInputPin::SetCompletionStatus(HRESULT hr) {
    std::lock_guard lock(m_endOfStreamLock);
    m_completionStatus = hr;
}

void CRenderedInputPin::DoCompleteHandling() {
    bool notify = false;
    HRESULT status = S_OK;
    {
        std::lock_guard lock(m_endOfStreamLock);
        if (m_bAtEndOfStream && !m_bCompleteNotified) {
            m_bCompleteNotified = TRUE;
            notify = true;
            status = m_completionStatus;
        }
    }
    if (notify) m_pFilter->NotifyEvent(EC_COMPLETE, status, 0);
}
