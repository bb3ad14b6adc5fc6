// The base classes' pin: the connection protocol, the media type of the connection, the
// pin's stream hooks (Active, Run, Inactive) and its queries. The pin's reference count
// is its filter's (pins live as long as their filter).
//
// Connection: the output pin's Connect, under its filter's lock, proposes types to the
// input pin's ReceiveConnection, which, under the input filter's lock, calls CheckConnect,
// CheckMediaType and (when that answers S_OK) SetMediaType and CompleteConnect.
#pragma once

#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/CMediaType.h"

class CBasePin : public CUnknown, public IPin, public IQualityControl {
  public:
    CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
             LPCWSTR pName, PIN_DIRECTION dir);
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    // IPin, IQualityControl, then CUnknown's.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // Counted on the filter.
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // IPin
    STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pPin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override;
    STDMETHODIMP QueryId(LPWSTR* Id) override;
    // S_OK when CheckMediaType accepts the type, S_FALSE otherwise.
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    // The types of GetMediaType(0), GetMediaType(1), ... until it answers other than S_OK.
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override = 0;
    STDMETHODIMP EndFlush() override = 0;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // IQualityControl: passed to the sink if one is set, else E_NOTIMPL.
    STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;
    STDMETHODIMP SetSink(IQualityControl* piqc) override;

    // The pin's own decisions.
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    // Keeps the connection's type.
    virtual HRESULT SetMediaType(const CMediaType* pmt);
    // Called with the other pin before a connection is tried; checks its direction.
    virtual HRESULT CheckConnect(IPin* pPin);
    // Undoes what CheckConnect and CompleteConnect did.
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin* pReceivePin);
    // The pin's preferred types; E_UNEXPECTED: none.
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME tStart);

    BOOL IsConnected() const { return m_Connected != nullptr; }
    BOOL IsStopped() const { return m_pFilter->IsStopped(); }
    IPin* GetConnected() { return m_Connected; }
    CMediaType& CurrentMediaType() { return m_mt; }
    LPWSTR Name() { return m_pName; }
    // Disconnects this side only (the graph disconnects both sides).
    HRESULT DisconnectInternal();

    LONG GetMediaTypeVersion() const { return m_TypeVersion; }
    void IncrementTypeVersion() { ++m_TypeVersion; }

    REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
    REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
    double CurrentRate() const { return m_dRate; }

  protected:
    // Tries one type with the receiving pin.
    virtual HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);
    // Tries the receiving pin's types, then this pin's own (or only pmt when fully given).
    virtual HRESULT AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt);
    HRESULT TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum);

    WCHAR* m_pName;
    IPin* m_Connected = nullptr;  // with a reference
    PIN_DIRECTION m_dir;
    CCritSec* m_pLock;                         // the filter's lock
    std::atomic<bool> m_bRunTimeError{false};  // set and read on different threads
    bool m_bCanReconnectWhenActive = false;
    bool m_bTryMyTypesFirst = false;
    CBaseFilter* m_pFilter;
    IQualityControl* m_pQSink = nullptr;
    LONG m_TypeVersion = 1;
    CMediaType m_mt;
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tStop = 0x7FFFFFFFFFFFFFFF;
    double m_dRate = 1.0;
};
