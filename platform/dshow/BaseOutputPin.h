// The base classes' output pin: on connection it agrees an allocator with the input pin
// (DecideBufferSize says how many buffers of which size), commits it while active, and
// delivers samples and end of stream to the connected input pin.
#pragma once

#include "platform/dshow/BasePin.h"

class CBaseOutputPin : public CBasePin {
  public:
    CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                   LPCWSTR pName);
    ~CBaseOutputPin() override;

    // Takes the input pin's IMemInputPin and agrees the allocator.
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    // The input pin's allocator (or a new memory allocator), sized by DecideBufferSize and
    // announced to the input pin with NotifyAllocator.
    virtual HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc);
    // Sets the allocator's properties (SetProperties) from what the input pin asked for.
    virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc,
                                     ALLOCATOR_PROPERTIES* ppropInputRequest) = 0;
    virtual HRESULT InitAllocator(IMemAllocator** ppAlloc);

    // A free sample from the agreed allocator (waits for one); VFW_E_NO_ALLOCATOR if none.
    virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                      REFERENCE_TIME* pEndTime, DWORD dwFlags);
    // Hands the sample to the input pin's Receive and returns its result.
    virtual HRESULT Deliver(IMediaSample* pSample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

    // Commits the allocator / decommits it (which wakes a thread waiting for a buffer).
    HRESULT Active() override;
    HRESULT Inactive() override;

    // An output pin receives no stream control: these answer E_UNEXPECTED.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

  protected:
    IMemAllocator* m_pAllocator = nullptr;  // with a reference
    IMemInputPin* m_pInputPin = nullptr;    // with a reference
};
