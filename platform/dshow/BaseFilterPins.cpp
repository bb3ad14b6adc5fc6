// CBaseFilter over its pins: each state change passed on to the connected pins, and finding
// and enumerating them. Apart from the rest of the filter, which a pin itself relies on.
#include <cwchar>
#include <new>

#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/BasePin.h"
#include "platform/dshow/EnumPins.h"

STDMETHODIMP CBaseFilter::Stop() {
    CAutoLock lock(m_pLock);
    HRESULT hr = S_OK;
    if (m_State != State_Stopped) {
        for (int c = 0; c < GetPinCount(); ++c) {
            CBasePin* pin = GetPin(c);
            if (pin == nullptr) break;
            if (pin->IsConnected()) {
                const HRESULT hrPin = pin->Inactive();
                if (FAILED(hrPin) && SUCCEEDED(hr)) hr = hrPin;
            }
        }
    }
    m_State = State_Stopped;
    return hr;
}

STDMETHODIMP CBaseFilter::Pause() {
    CAutoLock lock(m_pLock);
    if (m_State == State_Stopped) {
        for (int c = 0; c < GetPinCount(); ++c) {
            CBasePin* pin = GetPin(c);
            if (pin == nullptr) break;
            if (pin->IsConnected()) {
                const HRESULT hr = pin->Active();
                if (FAILED(hr)) return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME tStart) {
    CAutoLock lock(m_pLock);
    m_tStart = tStart;
    if (m_State == State_Stopped) {
        const HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    if (m_State != State_Running) {
        // The state changes before the pins hear of it, so a pin that finds the stream ended
        // on another thread sees either the new state or its Run call.
        m_State = State_Running;
        for (int c = 0; c < GetPinCount(); ++c) {
            CBasePin* pin = GetPin(c);
            if (pin == nullptr) break;
            if (pin->IsConnected()) {
                const HRESULT hr = pin->Run(tStart);
                if (FAILED(hr)) {
                    m_State = State_Paused;
                    return hr;
                }
            }
        }
    }
    return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum) {
    if (ppEnum == nullptr) return E_POINTER;
    *ppEnum = new (std::nothrow) CEnumPins(this, 0);
    return *ppEnum != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
    if (ppPin == nullptr || Id == nullptr) return E_POINTER;
    CAutoLock lock(m_pLock);
    for (int c = 0; c < GetPinCount(); ++c) {
        CBasePin* pin = GetPin(c);
        if (pin == nullptr) break;
        if (pin->Name() != nullptr && std::wcscmp(pin->Name(), Id) == 0) {
            *ppPin = pin;
            pin->AddRef();
            return S_OK;
        }
    }
    *ppPin = nullptr;
    return VFW_E_NOT_FOUND;
}
