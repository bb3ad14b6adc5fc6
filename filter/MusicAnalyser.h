// The COM object a host creates: owns the analyser filter, its input pin and the two locks
// they share, answers for the filter's interfaces, and holds the two file names the
// end-of-stream hand-off writes to.
#pragma once

#include <memory>
#include <string>

#include "filter/IMediaAnalyser.h"
#include "platform/dshow/DShow.h"

class CMusicAnalyserFilter;
class CMusicAnalyserInputPin;

class CMusicAnalyser : public CUnknown,
                       public IFileSinkFilter,
                       public IMediaAnalyser,
                       public IMediaAnalyserLoudness {
  public:
    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    CMusicAnalyser(LPUNKNOWN pUnk, HRESULT* phr);
    ~CMusicAnalyser() override;

    DECLARE_IUNKNOWN

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IFileSinkFilter
    STDMETHODIMP SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

    // IMediaAnalyser
    STDMETHODIMP GetLastSampleTimes(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) override;
    STDMETHODIMP SetSecondFileName(LPCOLESTR pszFileName) override;
    STDMETHODIMP GetDataStoreVersion(int32_t* pVersion) override;

    // IMediaAnalyserLoudness
    STDMETHODIMP SetLoudnessScale(int32_t scale) override;

    // What the pin's end-of-stream hand-off reads (no lock: the host gives the names before
    // it runs the graph).
    CMusicAnalyserInputPin* InputPin() const { return m_pInputPin.get(); }
    bool HasDataFileName() const { return m_pFileName != nullptr; }
    std::wstring DataFileName() const;
    std::wstring SecondFileName() const;

  private:
    std::unique_ptr<CMusicAnalyserFilter> m_pFilter;
    std::unique_ptr<CMusicAnalyserInputPin> m_pInputPin;
    CCritSec m_FilterLock;
    CCritSec m_ReceiveLock;
    std::unique_ptr<CPosPassThru> m_pPosPassThru;
    std::unique_ptr<WCHAR[]> m_pFileName;
    std::unique_ptr<WCHAR[]> m_pSecondFileName;
};
