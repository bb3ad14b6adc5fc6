#include "filter/MusicAnalyser.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "datastore/MusicAnalysisDS.h"
#include "filter/MusicAnalyserFilter.h"
#include "filter/MusicAnalyserInputPin.h"

namespace {

// The longest file name the object keeps, in characters without the terminator.
constexpr size_t kMaxFileNameLength = MAX_PATH;

// Replaces a held file name with a copy of the given one. A name that is too long leaves the
// held one as it was; a copy that cannot be allocated leaves none.
HRESULT ReplaceFileName(LPCOLESTR pszFileName, std::unique_ptr<WCHAR[]>& held) {
    if (pszFileName == nullptr) return E_POINTER;
    const size_t length = std::wcslen(pszFileName);
    if (length > kMaxFileNameLength) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    held.reset();
    held.reset(new (std::nothrow) WCHAR[length + 1]);
    if (!held) return E_OUTOFMEMORY;
    std::wmemcpy(held.get(), pszFileName, length + 1);
    return S_OK;
}

std::wstring HeldName(const std::unique_ptr<WCHAR[]>& held) {
    return held ? std::wstring(held.get()) : std::wstring();
}

}  // namespace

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
    if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist) {
        return m_pFilter->NonDelegatingQueryInterface(riid, ppv);
    }
    if (riid == IID_IMediaPosition || riid == IID_IMediaSeeking) {
        if (!m_pPosPassThru) {
            HRESULT hr = S_OK;
            std::unique_ptr<CPosPassThru> passThru(
                new (std::nothrow) CPosPassThru(nullptr, GetOwner(), &hr, m_pInputPin.get()));
            if (!passThru) return E_OUTOFMEMORY;
            if (FAILED(hr)) return hr;
            m_pPosPassThru = std::move(passThru);
        }
        return m_pPosPassThru->NonDelegatingQueryInterface(riid, ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CMusicAnalyser::SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) {
    return ReplaceFileName(pszFileName, m_pFileName);
}

STDMETHODIMP CMusicAnalyser::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
    if (ppszFileName == nullptr) return E_POINTER;
    *ppszFileName = nullptr;
    if (m_pFileName) {
        const size_t bytes = (std::wcslen(m_pFileName.get()) + 1) * sizeof(WCHAR);
        *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (*ppszFileName != nullptr) std::memcpy(*ppszFileName, m_pFileName.get(), bytes);
    }
    if (pmt != nullptr) {
        std::memset(pmt, 0, sizeof *pmt);
        pmt->majortype = GUID_NULL;
        pmt->subtype = GUID_NULL;
    }
    return S_OK;
}

STDMETHODIMP CMusicAnalyser::GetLastSampleTimes(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) {
    CAutoLock filterLock(&m_FilterLock);
    if (pStart == nullptr) return E_POINTER;
    if (pStop == nullptr) return E_POINTER;
    m_pInputPin->GetLastSampleTimes(pStart, pStop);
    return S_OK;
}

STDMETHODIMP CMusicAnalyser::SetSecondFileName(LPCOLESTR pszFileName) {
    return ReplaceFileName(pszFileName, m_pSecondFileName);
}

STDMETHODIMP CMusicAnalyser::GetDataStoreVersion(int32_t* pVersion) {
    if (pVersion == nullptr) return E_POINTER;
    try {
        MusicAnalysisDS store(L"");
        *pVersion = store.GetMMDFVersionNo();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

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

std::wstring CMusicAnalyser::DataFileName() const { return HeldName(m_pFileName); }

std::wstring CMusicAnalyser::SecondFileName() const { return HeldName(m_pSecondFileName); }
