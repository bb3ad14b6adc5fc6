// The pin enumerator of CBaseFilter: walks GetPin(0..GetPinCount()-1), holding the filter.
#pragma once

#include "platform/dshow/BaseFilter.h"

// Lives on the heap, since the last Release deletes it.
class CEnumPins : public IEnumPins {
  public:
    CEnumPins(CBaseFilter* pFilter, int position);
    virtual ~CEnumPins();
    CEnumPins(const CEnumPins&) = delete;
    CEnumPins& operator=(const CEnumPins&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cPins) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** ppEnum) override;

  private:
    CBaseFilter* m_pFilter;  // with a reference
    // Index of the next pin to return; it equals the pin count once the walk is finished.
    int m_position;
    // Starts at 1 for the creator, so Clone can return a new enumerator without calling AddRef.
    std::atomic<ULONG> m_cRef{1};
};
