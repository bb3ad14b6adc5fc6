// The base classes' input pin: the memory transport (IMemInputPin) with allocator
// negotiation, the streaming state checks and flushing.
#pragma once

#include "platform/dshow/BasePin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
  public:
    CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                  LPCWSTR pName);
    ~CBaseInputPin() override;

    DECLARE_IUNKNOWN
    // IMemInputPin, then CBasePin's.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemInputPin
    // The allocator agreed on, or a new memory allocator when none was notified yet.
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    // Checks the streaming state (CheckStreaming) and notes the sample's properties; a pin
    // that renders the data overrides it and calls it first, or replaces it.
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    // Receive for each sample in turn, stopping at the first that is not S_OK.
    STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, LONG nSamples,
                                 LONG* nSamplesProcessed) override;
    STDMETHODIMP ReceiveCanBlock() override;

    // IPin
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    // IQualityControl: quality messages go upstream through the sink, if any.
    STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;

    // S_OK when samples may be processed; VFW_E_NOT_CONNECTED, VFW_E_WRONG_STATE when the
    // filter is stopped, S_FALSE while flushing, VFW_E_RUNTIME_ERROR after a runtime error.
    virtual HRESULT CheckStreaming();
    HRESULT BreakConnect() override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT Inactive() override;

    BOOL IsReadOnly() const { return m_bReadOnly; }
    BOOL IsFlushing() const { return m_bFlushing; }

  protected:
    IMemAllocator* m_pAllocator = nullptr;  // with a reference
    BOOL m_bReadOnly = FALSE;
    std::atomic<bool> m_bFlushing{false};
};
