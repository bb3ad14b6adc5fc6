/*
 * Holds what a filter knows about itself and its surroundings: class identifier, reference clock,
 * graph, event sink and the name the graph gave it. JoinFilterGraph sets or clears the graph, sink
 * and name together, and NotifyEvent later sends through that sink. The clock is held with a
 * reference, while graph and sink are borrowed, so the graph has to call JoinFilterGraph with null
 * before it goes away.
 */
#include "platform/dshow/BaseFilter.h"

#include <cwchar>
#include <new>

namespace {

void CopyName(const WCHAR* name, WCHAR* target, size_t capacity) {
    if (name == nullptr) {
        target[0] = L'\0';
        return;
    }
    // wcsncpy writes no terminator when the name fills the space, hence the line after it: with a
    // capacity of 4, "abcdef" becomes "abc".
    std::wcsncpy(target, name, capacity - 1);
    target[capacity - 1] = L'\0';
}

}  // namespace

// The lock is borrowed and never freed here; it must stay valid for as long as methods that take
// it can be called.
CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid)
    : CUnknown(pName, pUnk), m_clsid(clsid), m_pLock(pLock) {}

CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid,
                         HRESULT* /*phr*/)
    : CBaseFilter(pName, pUnk, pLock, clsid) {}

CBaseFilter::~CBaseFilter() {
    CoTaskMemFree(m_pName);
    if (m_pClock != nullptr) m_pClock->Release();
}

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IBaseFilter) return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    if (riid == IID_IMediaFilter) return GetInterface(static_cast<IMediaFilter*>(this), ppv);
    if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
    if (riid == IID_IAMovieSetup) return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* pClsID) {
    if (pClsID == nullptr) return E_POINTER;
    *pClsID = m_clsid;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetState(DWORD /*dwMSecs*/, FILTER_STATE* State) {
    if (State == nullptr) return E_POINTER;
    *State = m_State;
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* pClock) {
    CAutoLock lock(m_pLock);
    // Take the new reference before dropping the old one: if the same clock is set again and ours
    // is its only reference, the other order would destroy it.
    if (pClock != nullptr) pClock->AddRef();
    if (m_pClock != nullptr) m_pClock->Release();
    m_pClock = pClock;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** pClock) {
    if (pClock == nullptr) return E_POINTER;
    CAutoLock lock(m_pLock);
    *pClock = m_pClock;
    // Still under the lock, so SetSyncSource cannot release the clock before the caller has its
    // own reference.
    if (m_pClock != nullptr) m_pClock->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
    if (pInfo == nullptr) return E_POINTER;
    CopyName(m_pName, pInfo->achName, MAX_FILTER_NAME);
    pInfo->pGraph = m_pGraph;
    // The caller receives a counted pointer and must release it, although the filter itself holds
    // none.
    if (m_pGraph != nullptr) m_pGraph->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
    CAutoLock lock(m_pLock);
    m_pGraph = pGraph;
    IMediaEventSink* sink = nullptr;
    if (pGraph != nullptr &&
        SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
        // The graph holds the filter; the filter must not hold the graph.
        sink->Release();
    } else {
        // A failed query must not leave a pointer behind; null is what NotifyEvent tests for.
        sink = nullptr;
    }
    m_pSink = sink;
    CoTaskMemFree(m_pName);
    // Cleared at once, so that a null pName or a failed allocation leaves no freed pointer for the
    // destructor to free again.
    m_pName = nullptr;
    if (pName != nullptr) {
        // Counts the terminator, so "abc" takes 4 characters and wmemcpy copies the ending too.
        const size_t length = std::wcslen(pName) + 1;
        m_pName = static_cast<WCHAR*>(CoTaskMemAlloc(length * sizeof(WCHAR)));
        if (m_pName == nullptr) return E_OUTOFMEMORY;
        std::wmemcpy(m_pName, pName, length);
    }
    return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR* /*pVendorInfo*/) { return E_NOTIMPL; }

STDMETHODIMP CBaseFilter::Register() { return GetSetupData() != nullptr ? S_OK : E_NOTIMPL; }

STDMETHODIMP CBaseFilter::Unregister() { return GetSetupData() != nullptr ? S_OK : E_NOTIMPL; }

HRESULT CBaseFilter::NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
    // Read the atomic once, so the pointer tested is the pointer called even if JoinFilterGraph
    // changes it meanwhile.
    IMediaEventSink* sink = m_pSink;
    if (sink == nullptr) return E_NOTIMPL;
    if (EventCode == EC_COMPLETE) {
        // The cast matters: an integer carries no type, and the IBaseFilter part lies at a
        // different address from the start of the object. Whatever the caller passed here is
        // replaced.
        EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    }
    return sink->Notify(EventCode, EventParam1, EventParam2);
}
