/*
 * Answers position and seeking calls by handing them to whatever is connected to m_pPin. Each
 * forwarding method asks GetPeer or GetPeerSeeking for the interface, makes the same call on it,
 * drops the reference and returns the peer's result unchanged. Both helpers go through
 * GetUpstream, which looks the connection up afresh, so a reconnected pin is picked up by the next
 * call. Nothing is cached and no position, rate or time format is kept here; m_pPin is the only
 * state.
 */
#include "platform/dshow/PosPassThru.h"

// The pin is stored without a reference, so it has to outlive this object. *phr is written only
// for a null pin, which leaves a result already in it untouched otherwise. An object built with a
// null pin can still be called: GetUpstream tests for it on every lookup.
CPosPassThru::CPosPassThru(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin)
    : CUnknown(pName, pUnk), m_pPin(pPin) {
    if (pPin == nullptr && phr != nullptr) *phr = E_POINTER;
}

STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    // IMediaPosition and IMediaSeeking each bring their own IUnknown base, so the cast picks which
    // vtable the caller receives.
    if (riid == IID_IMediaPosition) return GetInterface(static_cast<IMediaPosition*>(this), ppv);
    if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
#ifdef _WIN32
    // IDispatch is reached through IMediaPosition because that is the base which derives from it
    // on Windows; IMediaSeeking does not.
    if (riid == IID_IDispatch) return GetInterface(static_cast<IMediaPosition*>(this), ppv);
#endif
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

#ifdef _WIN32
// A count of 0 is a successful answer: it tells an automation client not to ask for type
// information.
STDMETHODIMP CPosPassThru::GetTypeInfoCount(UINT* pctinfo) {
    if (pctinfo == nullptr) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

// The out pointer is cleared even though the call fails, so a caller that releases it without
// checking the result finds null.
STDMETHODIMP CPosPassThru::GetTypeInfo(UINT, LCID, ITypeInfo** pptinfo) {
    if (pptinfo == nullptr) return E_POINTER;
    *pptinfo = nullptr;
    return E_NOTIMPL;
}

// No name is resolved and the DISPID array is left unwritten, so late-bound callers cannot get an
// id to pass to Invoke.
STDMETHODIMP CPosPassThru::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

// The IMediaPosition methods are reachable only through the vtable; none of the result parameters
// is touched.
STDMETHODIMP CPosPassThru::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                  UINT*) {
    return E_NOTIMPL;
}
#endif

namespace {

// Shared lookup behind GetPeer and GetPeerSeeking. pp must not be null, as it is written before
// any test. On S_OK *pp holds a reference the caller must release; on every failure it is null and
// the result is E_NOTIMPL. The iid must match Interface, since the cast to void** hides a mismatch
// from the compiler.
template <class Interface>
HRESULT GetUpstream(IPin* pPin, REFIID iid, Interface** pp) {
    *pp = nullptr;
    if (pPin == nullptr) return E_NOTIMPL;
    IPin* connected = nullptr;
    // A failed ConnectedTo and a success that yields no pin are treated alike: there is nobody to
    // forward to.
    if (FAILED(pPin->ConnectedTo(&connected)) || connected == nullptr) return E_NOTIMPL;
    const HRESULT hr = connected->QueryInterface(iid, reinterpret_cast<void**>(pp));
    // The pin's reference is dropped before the result is tested, so both outcomes release it. It
    // must come after QueryInterface, which is called through this pointer; the interface obtained
    // holds a reference of its own.
    connected->Release();
    if (FAILED(hr)) {
        *pp = nullptr;
        // The peer's own code is replaced here, so E_NOINTERFACE, for example, reaches the caller
        // as E_NOTIMPL, just as for an unconnected pin.
        return E_NOTIMPL;
    }
    return S_OK;
}

}  // namespace

// The caller owns the returned reference; the forwarding methods release it right after their one
// call.
HRESULT CPosPassThru::GetPeer(IMediaPosition** ppMP) {
    return GetUpstream(m_pPin, IID_IMediaPosition, ppMP);
}

HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking** ppMS) {
    return GetUpstream(m_pPin, IID_IMediaSeeking, ppMS);
}

// The pattern of all the forwarding methods below: if the lookup fails its code is returned and
// the output is left unwritten, so callers must check the result before reading it. The pointer
// goes to the peer without a null test here.
STDMETHODIMP CPosPassThru::get_Duration(REFTIME* plength) {
    IMediaPosition* peer = nullptr;
    const HRESULT hrPeer = GetPeer(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->get_Duration(plength);
    // The result is held in hr because the peer may not be used once its reference is gone.
    peer->Release();
    return hr;
}

// The time is in seconds and is not checked against the duration; limits are the peer's to apply.
STDMETHODIMP CPosPassThru::put_CurrentPosition(REFTIME llTime) {
    IMediaPosition* peer = nullptr;
    const HRESULT hrPeer = GetPeer(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->put_CurrentPosition(llTime);
    peer->Release();
    return hr;
}

// This is the position the upstream pin reports, not one measured at this filter; GetMediaTime is
// not consulted.
STDMETHODIMP CPosPassThru::get_CurrentPosition(REFTIME* pllTime) {
    IMediaPosition* peer = nullptr;
    const HRESULT hrPeer = GetPeer(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->get_CurrentPosition(pllTime);
    peer->Release();
    return hr;
}

STDMETHODIMP CPosPassThru::get_StopTime(REFTIME* pllTime) {
    IMediaPosition* peer = nullptr;
    const HRESULT hrPeer = GetPeer(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->get_StopTime(pllTime);
    peer->Release();
    return hr;
}

// The stop time is kept by the peer alone, so get_StopTime asks it again rather than remembering
// this value.
STDMETHODIMP CPosPassThru::put_StopTime(REFTIME llTime) {
    IMediaPosition* peer = nullptr;
    const HRESULT hrPeer = GetPeer(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->put_StopTime(llTime);
    peer->Release();
    return hr;
}

STDMETHODIMP CPosPassThru::get_PrerollTime(REFTIME* pllTime) {
    IMediaPosition* peer = nullptr;
    const HRESULT hrPeer = GetPeer(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->get_PrerollTime(pllTime);
    peer->Release();
    return hr;
}

// The only way to set the preroll through this object, as IMediaSeeking declares GetPreroll but no
// setter.
STDMETHODIMP CPosPassThru::put_PrerollTime(REFTIME llTime) {
    IMediaPosition* peer = nullptr;
    const HRESULT hrPeer = GetPeer(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->put_PrerollTime(llTime);
    peer->Release();
    return hr;
}

// Uses the peer's IMediaPosition while SetRate uses its IMediaSeeking, so one can succeed where
// the other gives E_NOTIMPL. Zero and negative rates are passed on as they are.
STDMETHODIMP CPosPassThru::put_Rate(double dRate) {
    IMediaPosition* peer = nullptr;
    const HRESULT hrPeer = GetPeer(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->put_Rate(dRate);
    peer->Release();
    return hr;
}

STDMETHODIMP CPosPassThru::get_Rate(double* pdRate) {
    IMediaPosition* peer = nullptr;
    const HRESULT hrPeer = GetPeer(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->get_Rate(pdRate);
    peer->Release();
    return hr;
}

// The answer is in the LONG, not in the HRESULT, which only says whether the question could be
// asked.
STDMETHODIMP CPosPassThru::CanSeekForward(LONG* pCanSeekForward) {
    IMediaPosition* peer = nullptr;
    const HRESULT hrPeer = GetPeer(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->CanSeekForward(pCanSeekForward);
    peer->Release();
    return hr;
}

STDMETHODIMP CPosPassThru::CanSeekBackward(LONG* pCanSeekBackward) {
    IMediaPosition* peer = nullptr;
    const HRESULT hrPeer = GetPeer(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->CanSeekBackward(pCanSeekBackward);
    peer->Release();
    return hr;
}

// The peer's capability bits are reported as they are; this object adds and masks none.
STDMETHODIMP CPosPassThru::GetCapabilities(DWORD* pCapabilities) {
    IMediaSeeking* peer = nullptr;
    const HRESULT hrPeer = GetPeerSeeking(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->GetCapabilities(pCapabilities);
    peer->Release();
    return hr;
}

// The DWORD is both input and output: the peer reads the wanted bits from the caller's variable
// and may change them there.
STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD* pCapabilities) {
    IMediaSeeking* peer = nullptr;
    const HRESULT hrPeer = GetPeerSeeking(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->CheckCapabilities(pCapabilities);
    peer->Release();
    return hr;
}

// S_FALSE, a success code, is how IMediaSeeking says no. It is passed back unchanged, so callers
// should compare with S_OK instead of using SUCCEEDED.
STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID* pFormat) {
    IMediaSeeking* peer = nullptr;
    const HRESULT hrPeer = GetPeerSeeking(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->IsFormatSupported(pFormat);
    peer->Release();
    return hr;
}

STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID* pFormat) {
    IMediaSeeking* peer = nullptr;
    const HRESULT hrPeer = GetPeerSeeking(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->QueryPreferredFormat(pFormat);
    peer->Release();
    return hr;
}

STDMETHODIMP CPosPassThru::GetTimeFormat(GUID* pFormat) {
    IMediaSeeking* peer = nullptr;
    const HRESULT hrPeer = GetPeerSeeking(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->GetTimeFormat(pFormat);
    peer->Release();
    return hr;
}

STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID* pFormat) {
    IMediaSeeking* peer = nullptr;
    const HRESULT hrPeer = GetPeerSeeking(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->IsUsingTimeFormat(pFormat);
    peer->Release();
    return hr;
}

// The format is set in the peer, not here. It decides the units of the LONGLONG positions in later
// calls.
STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID* pFormat) {
    IMediaSeeking* peer = nullptr;
    const HRESULT hrPeer = GetPeerSeeking(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->SetTimeFormat(pFormat);
    peer->Release();
    return hr;
}

// The length is in the peer's current time format, whereas get_Duration gives seconds from the
// other interface.
STDMETHODIMP CPosPassThru::GetDuration(LONGLONG* pDuration) {
    IMediaSeeking* peer = nullptr;
    const HRESULT hrPeer = GetPeerSeeking(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->GetDuration(pDuration);
    peer->Release();
    return hr;
}

STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG* pStop) {
    IMediaSeeking* peer = nullptr;
    const HRESULT hrPeer = GetPeerSeeking(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->GetStopPosition(pStop);
    peer->Release();
    return hr;
}

STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG* pCurrent) {
    IMediaSeeking* peer = nullptr;
    const HRESULT hrPeer = GetPeerSeeking(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->GetCurrentPosition(pCurrent);
    peer->Release();
    return hr;
}

STDMETHODIMP CPosPassThru::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat,
                                             LONGLONG Source, const GUID* pSourceFormat) {
    IMediaSeeking* peer = nullptr;
    const HRESULT hrPeer = GetPeerSeeking(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat);
    peer->Release();
    return hr;
}

// Both positions are pointers that the peer may write back to, depending on the flags, so the
// caller's own variables are passed and not copies.
STDMETHODIMP CPosPassThru::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                        DWORD dwStopFlags) {
    IMediaSeeking* peer = nullptr;
    const HRESULT hrPeer = GetPeerSeeking(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags);
    peer->Release();
    return hr;
}

STDMETHODIMP CPosPassThru::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
    IMediaSeeking* peer = nullptr;
    const HRESULT hrPeer = GetPeerSeeking(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->GetPositions(pCurrent, pStop);
    peer->Release();
    return hr;
}

STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
    IMediaSeeking* peer = nullptr;
    const HRESULT hrPeer = GetPeerSeeking(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->GetAvailable(pEarliest, pLatest);
    peer->Release();
    return hr;
}

// No record of the rate is kept, so GetRate reports what the peer says, even if it adjusted the
// value.
STDMETHODIMP CPosPassThru::SetRate(double dRate) {
    IMediaSeeking* peer = nullptr;
    const HRESULT hrPeer = GetPeerSeeking(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->SetRate(dRate);
    peer->Release();
    return hr;
}

STDMETHODIMP CPosPassThru::GetRate(double* pdRate) {
    IMediaSeeking* peer = nullptr;
    const HRESULT hrPeer = GetPeerSeeking(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->GetRate(pdRate);
    peer->Release();
    return hr;
}

// Read-only on this interface; put_PrerollTime is the matching setter, in seconds.
STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG* pllPreroll) {
    IMediaSeeking* peer = nullptr;
    const HRESULT hrPeer = GetPeerSeeking(&peer);
    if (FAILED(hrPeer)) return hrPeer;
    const HRESULT hr = peer->GetPreroll(pllPreroll);
    peer->Release();
    return hr;
}
