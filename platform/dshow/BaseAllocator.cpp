/*
 * Keeps a pool of samples under one mutex: m_all owns them, m_free lists those ready to hand out,
 * and m_outstanding counts those with callers. SetProperties has to come before Commit, which has
 * the derived class's Alloc fill the pool; GetBuffer and ReleaseBuffer then move samples out and
 * back. After Decommit the pool is emptied by whichever comes last, Decommit itself or the return
 * of the final sample.
 */
#include "platform/dshow/BaseAllocator.h"

#include "platform/dshow/ErrorCodes.h"
#include "platform/dshow/MediaSample.h"

CBaseAllocator::CBaseAllocator(LPCTSTR pName, LPUNKNOWN pUnk) : CUnknown(pName, pUnk) {}

CBaseAllocator::~CBaseAllocator() {
    for (CMediaSample* sample : m_all) delete sample;
}

STDMETHODIMP CBaseAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                                           ALLOCATOR_PROPERTIES* pActual) {
    if (pRequest == nullptr || pActual == nullptr) return E_POINTER;
    std::lock_guard lock(m_mutex);
    if (m_committed) return VFW_E_ALREADY_COMMITTED;
    // Samples kept from an earlier commit are reused by the next one, so the properties they were
    // made with must not change under them.
    if (m_outstanding > 0) return VFW_E_BUFFERS_OUTSTANDING;
    if (pRequest->cbAlign < 0 || pRequest->cBuffers < 0 || pRequest->cbBuffer < 0 ||
        pRequest->cbPrefix < 0) {
        return E_INVALIDARG;
    }
    // Work on a copy, so that a refusal below leaves m_props as it was.
    ALLOCATOR_PROPERTIES props = *pRequest;
    if (props.cbAlign == 0) props.cbAlign = 1;
    // A power of two shares no bit with the number below it: 16 & 15 is 0 and passes, 24 & 23 is
    // 16 and is refused.
    if ((props.cbAlign & (props.cbAlign - 1)) != 0) return VFW_E_BADALIGN;
    const HRESULT hr = FitProperties(props);
    if (FAILED(hr)) return hr;
    m_props = props;
    m_propertiesSet = true;
    *pActual = m_props;
    return S_OK;
}

HRESULT CBaseAllocator::FitProperties(ALLOCATOR_PROPERTIES& /*props*/) { return S_OK; }

STDMETHODIMP CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
    if (pProps == nullptr) return E_POINTER;
    std::lock_guard lock(m_mutex);
    *pProps = m_props;
    return S_OK;
}

STDMETHODIMP CBaseAllocator::Commit() {
    std::lock_guard lock(m_mutex);
    if (m_committed) return S_OK;
    if (!m_propertiesSet || m_props.cBuffers == 0 || m_props.cbBuffer == 0) {
        return VFW_E_SIZENOTSET;
    }
    // Samples from an earlier commit that were out at Decommit may be outstanding still;
    // they stay, and are handed out again, until all of them are back (FreeSamplesIfIdle).
    if (m_all.empty()) {
        const HRESULT hr = Alloc();
        if (FAILED(hr)) {
            FreeSamples();
            return hr;
        }
    }
    m_committed = true;
    return S_OK;
}

STDMETHODIMP CBaseAllocator::Decommit() {
    std::lock_guard lock(m_mutex);
    if (!m_committed) return S_OK;
    m_committed = false;
    m_sampleFree.notify_all();
    FreeSamplesIfIdle();
    return S_OK;
}

STDMETHODIMP CBaseAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* /*pStartTime*/,
                                       REFERENCE_TIME* /*pEndTime*/, DWORD dwFlags) {
    if (ppBuffer == nullptr) return E_POINTER;
    *ppBuffer = nullptr;
    CMediaSample* sample = nullptr;
    {
        std::unique_lock lock(m_mutex);
        // Test again after each wake: another caller may have taken the sample first, or Decommit
        // may have ended the wait.
        while (m_committed && m_free.empty()) {
            if (dwFlags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
            ++m_waiting;
            m_sampleFree.wait(lock);
            --m_waiting;
        }
        if (!m_committed) return VFW_E_NOT_COMMITTED;
        sample = m_free.back();
        m_free.pop_back();
        ++m_outstanding;
    }
    // Pairs with the Release at the end of ReleaseBuffer.
    AddRef();
    sample->ResetProperties();
    sample->AddRef();
    *ppBuffer = sample;
    return S_OK;
}

STDMETHODIMP CBaseAllocator::ReleaseBuffer(IMediaSample* pBuffer) {
    if (pBuffer == nullptr) return E_POINTER;
    auto* sample = static_cast<CMediaSample*>(pBuffer);
    // The sample is not yet in m_free, so no GetBuffer can hand it out while Reclaim works on it.
    Reclaim(sample);
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(sample);
        --m_outstanding;
        m_sampleFree.notify_one();
        if (!m_committed) FreeSamplesIfIdle();
    }
    // Last, and outside the lock's scope: this may drop the final reference and destroy the
    // allocator along with its mutex.
    Release();
    return S_OK;
}

LONG CBaseAllocator::WaitingGetBuffers() {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

void CBaseAllocator::AddSample(CMediaSample* pSample) {
    m_all.push_back(pSample);
    m_free.push_back(pSample);
}

void CBaseAllocator::FreeSamples() {
    for (CMediaSample* sample : m_all) delete sample;
    m_all.clear();
    m_free.clear();
    FreeMemory();
}

// With two samples out at Decommit, the first return leaves m_outstanding at 1 and frees nothing;
// the second brings it to 0 and frees them all.
void CBaseAllocator::FreeSamplesIfIdle() {
    if (m_outstanding == 0) FreeSamples();
}
