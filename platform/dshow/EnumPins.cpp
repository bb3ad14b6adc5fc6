/*
 * Hands out a filter's pins in index order. Next and Skip advance a shared position, Reset returns
 * it to 0 and Clone copies it. The filter is asked for its pin count on each call, and its
 * reference lasts as long as the enumerator.
 */
#include "platform/dshow/EnumPins.h"

#include <new>

#include "platform/dshow/BasePin.h"

CEnumPins::CEnumPins(CBaseFilter* pFilter, int position)
    : m_pFilter(pFilter), m_position(position) {
    m_pFilter->AddRef();
}

CEnumPins::~CEnumPins() { m_pFilter->Release(); }

STDMETHODIMP CEnumPins::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IEnumPins) return E_NOINTERFACE;
    *ppv = static_cast<IEnumPins*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CEnumPins::AddRef() { return ++m_cRef; }

STDMETHODIMP_(ULONG) CEnumPins::Release() {
    const ULONG remaining = --m_cRef;
    if (remaining == 0) delete this;
    return remaining;
}

STDMETHODIMP CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) {
    if (ppPins == nullptr) return E_POINTER;
    // Without pcFetched a caller asking for several pins could not tell how many arrived.
    if (pcFetched == nullptr && cPins != 1) return E_INVALIDARG;
    ULONG fetched = 0;
    while (fetched < cPins && m_position < m_pFilter->GetPinCount()) {
        CBasePin* pin = m_pFilter->GetPin(m_position++);
        if (pin == nullptr) break;
        ppPins[fetched] = pin;
        pin->AddRef();
        ++fetched;
    }
    if (pcFetched != nullptr) *pcFetched = fetched;
    // Asking for 3 with 2 left stores 2 pins and returns S_FALSE; the caller releases both.
    return fetched == cPins ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG cPins) {
    const int count = m_pFilter->GetPinCount();
    const int left = count - m_position;
    // Widening keeps a huge cPins from turning negative as an int.
    if (static_cast<LONGLONG>(cPins) > left) {
        m_position = count;
        return S_FALSE;
    }
    m_position += static_cast<int>(cPins);
    return S_OK;
}

STDMETHODIMP CEnumPins::Reset() {
    m_position = 0;
    return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** ppEnum) {
    if (ppEnum == nullptr) return E_POINTER;
    *ppEnum = new (std::nothrow) CEnumPins(m_pFilter, m_position);
    return *ppEnum != nullptr ? S_OK : E_OUTOFMEMORY;
}
