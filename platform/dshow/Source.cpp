/*
 * Runs one thread per output pin that gets buffers, has them filled and delivers them downstream.
 * Pins enter themselves in the filter's list on construction and leave it on destruction, with
 * m_cStateLock guarding the list. Active commits the allocator and then starts the thread;
 * Inactive sets m_stopRequested, decommits and joins. That flag also tells the thread whether a
 * failure is part of stopping or must be reported to the graph.
 */
#include "platform/dshow/Source.h"

#include <algorithm>

#include "platform/ThreadStart.h"
#include "platform/dshow/ErrorCodes.h"

// Only the address of m_cStateLock is handed to the base, which is constructed before that member.
CSource::CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid, HRESULT* /*phr*/)
    : CBaseFilter(pName, lpunk, &m_cStateLock, clsid) {}

CSource::CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid)
    : CBaseFilter(pName, lpunk, &m_cStateLock, clsid) {}

CSource::~CSource() {
    // Each pin's destructor takes itself out of the list.
    while (!m_paStreams.empty()) delete m_paStreams.back();
}

int CSource::GetPinCount() {
    CAutoLock lock(&m_cStateLock);
    return static_cast<int>(m_paStreams.size());
}

// The pointer carries no added reference. With two pins, 0 and 1 are valid and 2 gives null.
CBasePin* CSource::GetPin(int n) {
    CAutoLock lock(&m_cStateLock);
    if (n < 0 || n >= static_cast<int>(m_paStreams.size())) return nullptr;
    return m_paStreams[static_cast<size_t>(n)];
}

HRESULT CSource::AddPin(CSourceStream* pStream) {
    CAutoLock lock(&m_cStateLock);
    m_paStreams.push_back(pStream);
    IncrementPinVersion();
    return S_OK;
}

// S_FALSE means the pin was not in the list; the pin version then stays as it was.
HRESULT CSource::RemovePin(CSourceStream* pStream) {
    CAutoLock lock(&m_cStateLock);
    auto it = std::find(m_paStreams.begin(), m_paStreams.end(), pStream);
    if (it == m_paStreams.end()) return S_FALSE;
    m_paStreams.erase(it);
    IncrementPinVersion();
    return S_OK;
}

int CSource::FindPinNumber(IPin* iPin) {
    CAutoLock lock(&m_cStateLock);
    for (size_t i = 0; i < m_paStreams.size(); ++i) {
        // The cast makes both sides IPin pointers, so the same base subobject is compared.
        if (static_cast<IPin*>(m_paStreams[i]) == iPin) return static_cast<int>(i);
    }
    return -1;
}

CSourceStream::CSourceStream(LPCTSTR pObjectName, HRESULT* phr, CSource* pms, LPCWSTR pName)
    : CBaseOutputPin(pObjectName, pms, pms->pStateLock(), phr, pName), m_pFilter(pms) {
    const HRESULT hr = m_pFilter->AddPin(this);
    if (FAILED(hr) && phr != nullptr) *phr = hr;
}

CSourceStream::~CSourceStream() {
    // After an Inactive the thread is already joined and only the list entry remains to be
    // removed. Otherwise the flag and the decommit have to precede the join, or it could wait for
    // a thread blocked on a buffer.
    m_stopRequested = true;
    if (m_pAllocator != nullptr) m_pAllocator->Decommit();
    if (m_thread.joinable()) m_thread.join();
    m_pFilter->RemovePin(this);
}

HRESULT CSourceStream::Active() {
    // A thread that has run to its end stays joinable until it is joined, so an ended stream
    // restarts only after Inactive.
    if (m_thread.joinable()) return S_OK;  // already streaming
    const HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) return hr;
    // Must be reset before the thread starts, or the loop would see the previous stop and finish
    // at once.
    m_stopRequested = false;
    std::optional<std::thread> thread = TryStartThread("stream", [this] { ThreadProc(); });
    if (!thread) {
        // Undoes the base's Active, so a failed start does not leave the allocator committed.
        CBaseOutputPin::Inactive();
        return HRESULT_FROM_WIN32(ERROR_MAX_THRDS_REACHED);
    }
    m_thread = std::move(*thread);
    return S_OK;
}

HRESULT CSourceStream::Inactive() {
    // Set before the decommit so that the GetDeliveryBuffer failure it causes is not reported as
    // an error.
    m_stopRequested = true;
    // Decommitting wakes the thread if it waits for a buffer.
    const HRESULT hr = CBaseOutputPin::Inactive();
    // Joined even when the base reports a failure; the thread is gone when this returns.
    if (m_thread.joinable()) m_thread.join();
    return hr;
}

void CSourceStream::ThreadProc() {
    HRESULT hr = OnThreadCreate();
    if (SUCCEEDED(hr)) hr = OnThreadStartPlay();
    if (SUCCEEDED(hr)) {
        DoBufferProcessingLoop();
    } else if (!m_stopRequested) {
        m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
    }
    // Runs even if OnThreadCreate failed, so an override must cope with a partial setup.
    OnThreadDestroy();
}

// Each sample obtained is released once on every path. ThreadProc ignores the result; the graph
// learns of failures from the events.
HRESULT CSourceStream::DoBufferProcessingLoop() {
    while (!m_stopRequested) {
        IMediaSample* sample = nullptr;
        HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
        if (FAILED(hr)) {
            // A decommitted allocator means the filter stops; anything else is a failure.
            if (!m_stopRequested) m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
            return hr;
        }
        hr = FillBuffer(sample);
        if (hr == S_OK) {
            hr = Deliver(sample);
            sample->Release();
            if (hr == S_OK) continue;
            // S_FALSE: downstream wants no more for now (flushing); a failure ends the stream.
            if (FAILED(hr) && !m_stopRequested) m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
            return hr;
        }
        sample->Release();
        if (hr == S_FALSE) {
            // The end is delivered only when FillBuffer asks for it, not after a stop or a refused
            // sample.
            DeliverEndOfStream();
            return S_OK;
        }
        if (!m_stopRequested) m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
        return hr;
    }
    return S_FALSE;
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* pMediaType) {
    if (pMediaType == nullptr) return E_POINTER;
    CMediaType mine;
    // A pin that cannot state its own type accepts none.
    if (FAILED(GetMediaType(0, &mine))) return E_FAIL;
    return mine == *pMediaType ? S_OK : E_FAIL;
}

HRESULT CSourceStream::GetMediaType(int iPosition, CMediaType* pMediaType) {
    if (pMediaType == nullptr) return E_POINTER;
    if (iPosition < 0) return E_INVALIDARG;
    // This is a success code, so a caller listing types must compare with S_OK to know when to
    // stop.
    if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
    return GetMediaType(pMediaType);
}
