/*
 * Sends samples and stream control to the connected input pin. CheckConnect must come first, as it
 * obtains the IMemInputPin with which CompleteConnect negotiates the allocator. Active then
 * commits that allocator, GetDeliveryBuffer draws samples from it and Deliver passes them on,
 * until Inactive decommits it. Samples travel through m_pInputPin, while end of stream, flushes
 * and new segments go through m_Connected.
 */
#include "platform/dshow/BaseOutputPin.h"

#include "platform/dshow/ErrorCodes.h"
#include "platform/dshow/MemAllocator.h"

CBaseOutputPin::CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock,
                               HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT) {}

// Inside a destructor the call resolves to this class's BreakConnect, not to an override. It does
// nothing if the pin was already disconnected, since both pointers are null by then.
CBaseOutputPin::~CBaseOutputPin() { BreakConnect(); }

HRESULT CBaseOutputPin::CompleteConnect(IPin* /*pReceivePin*/) {
    return DecideAllocator(m_pInputPin, &m_pAllocator);
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin) {
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr)) return hr;
    hr = pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
    if (FAILED(hr)) {
        // Null keeps BreakConnect from releasing an interface that was never obtained.
        m_pInputPin = nullptr;
        return VFW_E_NO_TRANSPORT;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
    if (m_pAllocator != nullptr) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin != nullptr) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc) {
    return CreateMemoryAllocator(ppAlloc);
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
    if (pPin == nullptr || ppAlloc == nullptr) return E_POINTER;
    *ppAlloc = nullptr;
    ALLOCATOR_PROPERTIES request{};
    // The result is ignored because an input pin may answer E_NOTIMPL, as CBaseInputPin does. The
    // request then stays zeroed, apart from an alignment raised from 0 to 1.
    pPin->GetAllocatorRequirements(&request);
    if (request.cbAlign == 0) request.cbAlign = 1;

    // The input pin's allocator first, then one of this pin's own.
    for (int attempt = 0; attempt < 2; ++attempt) {
        HRESULT hr = attempt == 0 ? pPin->GetAllocator(ppAlloc) : InitAllocator(ppAlloc);
        if (FAILED(hr)) continue;
        // DecideBufferSize gets a copy it may change, so the second attempt starts again from the
        // input pin's own request.
        ALLOCATOR_PROPERTIES asked = request;
        hr = DecideBufferSize(*ppAlloc, &asked);
        if (SUCCEEDED(hr)) hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
        if (SUCCEEDED(hr)) return S_OK;
        (*ppAlloc)->Release();
        *ppAlloc = nullptr;
        // A failure in sizing or announcing this pin's own allocator is reported as it is. If
        // InitAllocator itself fails, the loop ends and VFW_E_NO_ALLOCATOR is returned instead.
        if (attempt == 1) return hr;
    }
    return VFW_E_NO_ALLOCATOR;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                          REFERENCE_TIME* pEndTime, DWORD dwFlags) {
    if (ppSample == nullptr) return E_POINTER;
    if (m_pAllocator == nullptr) return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample) {
    if (m_pInputPin == nullptr) return VFW_E_NOT_CONNECTED;
    // Receive runs on the calling thread, and its S_FALSE during a flush comes back unchanged, so
    // a sender should stop on anything other than S_OK.
    return m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
    if (m_Connected == nullptr) return VFW_E_NOT_CONNECTED;
    return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
    if (m_Connected == nullptr) return VFW_E_NOT_CONNECTED;
    return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
    if (m_Connected == nullptr) return VFW_E_NOT_CONNECTED;
    return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                          double dRate) {
    if (m_Connected == nullptr) return VFW_E_NOT_CONNECTED;
    return m_Connected->NewSegment(tStart, tStop, dRate);
}

HRESULT CBaseOutputPin::Active() {
    // A pin without a completed connection has no allocator and answers with this failure code.
    if (m_pAllocator == nullptr) return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
    if (m_pAllocator == nullptr) return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Decommit();
}

STDMETHODIMP CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }

STDMETHODIMP CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }

STDMETHODIMP CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }
