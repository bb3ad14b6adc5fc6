// The object's file names (IFileSinkFilter, the second file name) and the data store's
// version: what the host gives and asks before the graph runs, and what the pin's
// end-of-stream hand-off reads. The object's parts and their wiring: MusicAnalyserObject.cpp.
#include "filter/MusicAnalyser.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "datastore/MusicAnalysisDS.h"

namespace {

// The longest file name the object keeps, in characters without the terminator.
constexpr size_t kMaxFileNameLength = MAX_PATH;

// Replaces a held file name with a copy of the given one. A name that is too long leaves the
// held one as it was; a copy that cannot be allocated leaves none.
HRESULT ReplaceFileName(LPCOLESTR pszFileName, std::unique_ptr<WCHAR[]>& held) {
    if (pszFileName == nullptr) return E_POINTER;
    const size_t length = std::wcslen(pszFileName);
    if (length > kMaxFileNameLength) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    // The old copy goes before the new one is allocated, so a failed allocation leaves null, which
    // HasDataFileName reports as no name.
    held.reset();
    held.reset(new (std::nothrow) WCHAR[length + 1]);
    if (!held) return E_OUTOFMEMORY;
    std::wmemcpy(held.get(), pszFileName, length + 1);
    return S_OK;
}

// No name and an empty name both come out as an empty string; only HasDataFileName tells them
// apart.
std::wstring HeldName(const std::unique_ptr<WCHAR[]>& held) {
    return held ? std::wstring(held.get()) : std::wstring();
}

}  // namespace

STDMETHODIMP CMusicAnalyser::SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) {
    return ReplaceFileName(pszFileName, m_pFileName);
}

STDMETHODIMP CMusicAnalyser::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
    if (ppszFileName == nullptr) return E_POINTER;
    *ppszFileName = nullptr;
    if (m_pFileName) {
        // In bytes, terminator included: a 10-character name with a 2-byte WCHAR takes 22.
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

STDMETHODIMP CMusicAnalyser::SetSecondFileName(LPCOLESTR pszFileName) {
    return ReplaceFileName(pszFileName, m_pSecondFileName);
}

STDMETHODIMP CMusicAnalyser::GetDataStoreVersion(int32_t* pVersion) {
    if (pVersion == nullptr) return E_POINTER;
    try {
        // A temporary store with an empty name serves only to answer the version; Save is not
        // called on it.
        MusicAnalysisDS store(L"");
        *pVersion = store.GetMMDFVersionNo();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

std::wstring CMusicAnalyser::DataFileName() const { return HeldName(m_pFileName); }

std::wstring CMusicAnalyser::SecondFileName() const { return HeldName(m_pSecondFileName); }
