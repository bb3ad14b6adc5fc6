// The base classes' filter: identity and state (stopped, paused, running) under the
// filter's lock, pin enumeration over GetPinCount/GetPin, graph membership and events. What
// reaches the pins themselves (state changes, FindPin, EnumPins) is in BaseFilterPins.cpp.
#pragma once

#include <atomic>

#include "platform/com/Unknown.h"
#include "platform/dshow/CritSec.h"
#include "platform/dshow/PinInterfaces.h"
#include "platform/dshow/Setup.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
  public:
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid);
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    // IBaseFilter, IMediaFilter, IPersist, IAMovieSetup, then CUnknown's.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* pClsID) override;

    // IMediaFilter. Stop makes every connected pin Inactive, Pause from stopped makes
    // them Active, Run (pausing first when stopped) calls every connected pin's Run.
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;

    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
    // Finds a pin by its name (a pin's id is its name).
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
    // Keeps the graph without a reference (the graph holds the filter) and its event sink.
    STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;

    // IAMovieSetup: the module's registration covers the filter; these answer S_OK only
    // when GetSetupData provides data, E_NOTIMPL otherwise.
    STDMETHODIMP Register() override;
    STDMETHODIMP Unregister() override;
    virtual const AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }

    // The pins, by index from 0; a pin is owned by the filter (or its owner).
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;

    // Sends an event to the graph's event sink; E_NOTIMPL when the filter is in no graph.
    // EC_COMPLETE is sent with the filter as the second parameter.
    HRESULT NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);
    IFilterGraph* GetFilterGraph() { return m_pGraph; }

    BOOL IsActive() const { return m_State != State_Stopped; }
    BOOL IsStopped() const { return m_State == State_Stopped; }
    // The media time at which the filter was run.
    REFERENCE_TIME StartTime() const { return m_tStart; }

    LONG GetPinVersion() const { return m_PinVersion; }
    void IncrementPinVersion() { ++m_PinVersion; }

  protected:
    // Written under m_pLock; read without it by pins on the streaming thread.
    std::atomic<FILTER_STATE> m_State{State_Stopped};
    IReferenceClock* m_pClock = nullptr;  // with a reference, or null
    REFERENCE_TIME m_tStart = 0;
    CLSID m_clsid;
    CCritSec* m_pLock;
    WCHAR* m_pName = nullptr;  // the name given by the graph (CoTaskMemAlloc)
    IFilterGraph* m_pGraph = nullptr;
    std::atomic<IMediaEventSink*> m_pSink{nullptr};  // the graph's, without a reference
    LONG m_PinVersion = 1;
};
