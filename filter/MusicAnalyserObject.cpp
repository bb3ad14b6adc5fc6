// The analyser object's parts and their wiring: the object makes its filter and input pin,
// routes interface requests to them, and passes the host's questions and choices to the pin;
// the filter's one pin is the object's. (The file names the host gives: MusicAnalyser.cpp.)
#include <memory>
#include <new>

#include "filter/MusicAnalyser.h"
#include "filter/MusicAnalyserFilter.h"
#include "filter/MusicAnalyserInputPin.h"

// Reports two kinds of failure: a null return with E_OUTOFMEMORY when the object itself cannot be
// allocated, and a non-null object with a failure in phr when one of its parts could not be made.
// The caller must therefore check phr as well as the pointer.
CUnknown* CMusicAnalyser::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    CMusicAnalyser* pAnalyser = nullptr;
    try {
        pAnalyser = new CMusicAnalyser(pUnk, phr);
    } catch (const std::bad_alloc&) {
        pAnalyser = nullptr;
    }
    if (pAnalyser == nullptr) *phr = E_OUTOFMEMORY;
    return pAnalyser;
}

// The filter comes first because the pin's constructor takes its pointer. GetOwner() is the outer
// object under aggregation, otherwise this object.
CMusicAnalyser::CMusicAnalyser(LPUNKNOWN pUnk, HRESULT* phr) : CUnknown(nullptr, pUnk) {
    try {
        m_pFilter.reset(new CMusicAnalyserFilter(this, GetOwner(), &m_FilterLock));
    } catch (const std::bad_alloc&) {
        *phr = E_OUTOFMEMORY;
        return;
    }
    try {
        m_pInputPin.reset(
            new CMusicAnalyserInputPin(this, m_pFilter.get(), &m_FilterLock, &m_ReceiveLock, phr));
    } catch (const std::bad_alloc&) {
        *phr = E_OUTOFMEMORY;
    }
}

CMusicAnalyser::~CMusicAnalyser() {
    // The pin holds pointers to the filter and both locks, so it goes before them.
    m_pInputPin.reset();
    m_pFilter.reset();
    m_pPosPassThru.reset();
    m_pFileName.reset();
    m_pSecondFileName.reset();
    // The receive lock, then the filter lock, go with the members.
}

STDMETHODIMP CMusicAnalyser::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    CAutoLock filterLock(&m_FilterLock);

    if (riid == IID_IFileSinkFilter) {
        return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
    }
    if (riid == IID_IMediaAnalyser) {
        return GetInterface(static_cast<IMediaAnalyser*>(this), ppv);
    }
    if (riid == IID_IMediaAnalyserLoudness) {
        return GetInterface(static_cast<IMediaAnalyserLoudness*>(this), ppv);
    }
    // The non-delegating call matters: the filter was given this object's owner, so its plain
    // QueryInterface would come straight back here and never end.
    if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist) {
        return m_pFilter->NonDelegatingQueryInterface(riid, ppv);
    }
    if (riid == IID_IMediaPosition || riid == IID_IMediaSeeking) {
        // Made on the first request and reused afterwards; the filter lock keeps two callers from
        // both creating one.
        if (!m_pPosPassThru) {
            HRESULT hr = S_OK;
            std::unique_ptr<CPosPassThru> passThru(
                new (std::nothrow) CPosPassThru(nullptr, GetOwner(), &hr, m_pInputPin.get()));
            if (!passThru) return E_OUTOFMEMORY;
            if (FAILED(hr)) return hr;
            // Stored only once construction has succeeded, so after a failure the next request
            // tries again.
            m_pPosPassThru = std::move(passThru);
        }
        return m_pPosPassThru->NonDelegatingQueryInterface(riid, ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CMusicAnalyser::GetLastSampleTimes(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) {
    CAutoLock filterLock(&m_FilterLock);
    // Both pointers are checked before the pin is asked, so a null one leaves the other's target
    // unwritten.
    if (pStart == nullptr) return E_POINTER;
    if (pStop == nullptr) return E_POINTER;
    m_pInputPin->GetLastSampleTimes(pStart, pStop);
    return S_OK;
}

// Takes no filter lock: the pin waits for the receive lock, and holding the filter lock meanwhile
// would block interface and sample time queries.
STDMETHODIMP CMusicAnalyser::SetLoudnessScale(int32_t scale) {
    switch (scale) {
        case TAVLO_LOUDNESS_RANK:
            return m_pInputPin->ChooseLoudnessScale(LoudnessScale::rank);
        case TAVLO_LOUDNESS_DECIBEL:
            return m_pInputPin->ChooseLoudnessScale(LoudnessScale::decibel);
        default:
            return E_INVALIDARG;
    }
}

// Index 0 gives the pin; any other, such as 1 or -1, gives null.
CBasePin* CMusicAnalyserFilter::GetPin(int n) { return 0 == n ? m_pAnalyser->InputPin() : nullptr; }
