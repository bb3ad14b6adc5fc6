/*
 * Implements the connection handshake, type enumeration and queries shared by input and output
 * pins. Connect runs AgreeMediaType, which tries a full type directly or walks both pins'
 * enumerators through TryMediaTypes; each candidate goes to AttemptConnection, which calls the
 * peer's ReceiveConnection. Both sides record the peer in m_Connected before SetMediaType and
 * CompleteConnect, and undo everything through BreakConnect on failure. The virtual hooks let
 * derived pins add their own checks and resources. Reference counts are forwarded to the filter,
 * so a pin is never destroyed by its own Release.
 */
#include "platform/dshow/BasePin.h"

#include <cwchar>
#include <new>

#include "platform/dshow/ErrorCodes.h"

namespace {

// The length includes the terminator, so "In" takes three characters. Null means either null input
// or failed allocation, which the constructor tells apart by looking at pName again. The result
// must be freed with delete[].
WCHAR* CopyWide(LPCWSTR text) {
    if (text == nullptr) return nullptr;
    const size_t length = std::wcslen(text) + 1;
    auto* copy = new (std::nothrow) WCHAR[length];
    if (copy != nullptr) std::wmemcpy(copy, text, length);
    return copy;
}

// Enumerates a pin's preferred types: GetMediaType(0), GetMediaType(1), ... The pin is
// held through its filter's reference count.
class CEnumMediaTypes final : public IEnumMediaTypes {
  public:
    // The reference goes to the pin's filter, which keeps the pin alive as long as the enumerator.
    // The enumerator's own count starts at 1, and that reference belongs to whoever asked for it.
    CEnumMediaTypes(CBasePin* pPin, int position) : m_pPin(pPin), m_position(position) {
        m_pPin->AddRef();
    }
    ~CEnumMediaTypes() { m_pPin->Release(); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IEnumMediaTypes) return E_NOINTERFACE;
        *ppv = static_cast<IEnumMediaTypes*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG remaining = --m_cRef;
        if (remaining == 0) delete this;
        return remaining;
    }

    STDMETHODIMP Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override {
        if (ppMediaTypes == nullptr) return E_POINTER;
        // Without pcFetched the caller could not learn of a short result, so null is allowed only
        // for a single type.
        if (pcFetched == nullptr && cMediaTypes != 1) return E_INVALIDARG;
        ULONG fetched = 0;
        while (fetched < cMediaTypes) {
            CMediaType type;
            // Any answer but S_OK ends the list. Asked for three types with two left, the loop
            // returns two, sets the count to 2 and answers S_FALSE.
            if (m_pPin->GetMediaType(m_position, &type) != S_OK) break;
            // The caller owns each copy and frees it with DeleteMediaType. The position moves only
            // after a successful copy, so a type lost to a failed allocation is offered again.
            AM_MEDIA_TYPE* copy = CreateMediaType(&type);
            if (copy == nullptr) break;
            ppMediaTypes[fetched++] = copy;
            ++m_position;
        }
        if (pcFetched != nullptr) *pcFetched = fetched;
        return fetched == cMediaTypes ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG cMediaTypes) override {
        for (ULONG i = 0; i < cMediaTypes; ++i) {
            CMediaType type;
            // The type is fetched only to learn whether the position exists; on S_FALSE the
            // position stays at the end of the list.
            if (m_pPin->GetMediaType(m_position, &type) != S_OK) return S_FALSE;
            ++m_position;
        }
        return S_OK;
    }
    STDMETHODIMP Reset() override {
        m_position = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override {
        if (ppEnum == nullptr) return E_POINTER;
        *ppEnum = new (std::nothrow) CEnumMediaTypes(m_pPin, m_position);
        return *ppEnum != nullptr ? S_OK : E_OUTOFMEMORY;
    }

  private:
    CBasePin* m_pPin;
    int m_position;
    std::atomic<ULONG> m_cRef{1};
};

}  // namespace

CBasePin::CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                   LPCWSTR pName, PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr),
      m_pName(CopyWide(pName)),
      m_dir(dir),
      m_pLock(pLock),
      m_pFilter(pFilter) {
    // phr is written only on failure, so the caller must set it to a success code beforehand.
    if (pName != nullptr && m_pName == nullptr && phr != nullptr) *phr = E_OUTOFMEMORY;
}

CBasePin::~CBasePin() {
    if (m_Connected != nullptr) {
        m_Connected->Release();
        m_Connected = nullptr;
    }
    // BreakConnect is not called from here; a derived class must release its own connection
    // resources in its destructor.
    delete[] m_pName;
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
    if (riid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// The count lives on the filter, so holding a pin holds the whole filter, and the filter must
// delete its pins itself.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

STDMETHODIMP CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
    if (pReceivePin == nullptr) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected != nullptr) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;

    CMediaType partial;
    if (pmt != nullptr) partial = *pmt;
    const HRESULT hr = AgreeMediaType(pReceivePin, &partial);
    if (FAILED(hr)) return hr;
    // Other success codes from the hooks are turned into S_OK.
    return S_OK;
}

// On failure the pin is left as it was before, so TryMediaTypes can call this again with the next
// candidate.
HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt) {
    HRESULT hr = CheckConnect(pReceivePin);
    if (FAILED(hr)) {
        // CheckConnect may have acquired something before failing, so it is undone even though
        // m_Connected is not set yet.
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(pmt);
    if (hr == S_OK) {
        // Set before SetMediaType and CompleteConnect so that overrides can already reach the
        // peer.
        m_Connected = pReceivePin;
        m_Connected->AddRef();
        hr = SetMediaType(pmt);
        if (SUCCEEDED(hr)) {
            hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
            if (SUCCEEDED(hr)) {
                hr = CompleteConnect(pReceivePin);
                if (SUCCEEDED(hr)) return hr;
                // The peer has already completed its side at this point and would stay connected
                // to a pin that gave up.
                pReceivePin->Disconnect();
            }
        }
    } else if (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) {
        // A refusal from CheckMediaType, including S_FALSE, becomes one code that TryMediaTypes
        // recognises as a plain refusal. More specific errors pass through unchanged.
        hr = VFW_E_TYPE_NOT_ACCEPTED;
    }
    // BreakConnect runs while m_Connected is still set, so an override can use the peer while
    // undoing its work.
    BreakConnect();
    if (m_Connected != nullptr) {
        m_Connected->Release();
        m_Connected = nullptr;
    }
    return hr;
}

HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum) {
    if (FAILED(pEnum->Reset())) return VFW_E_ENUM_OUT_OF_SYNC;
    HRESULT hrFailure = S_OK;
    while (true) {
        AM_MEDIA_TYPE* type = nullptr;
        ULONG fetched = 0;
        if (pEnum->Next(1, &type, &fetched) != S_OK || fetched != 1) break;
        // Copied first, since the enumerator's structure is freed on the next line and the attempt
        // needs the type afterwards.
        CMediaType candidate(*type);
        DeleteMediaType(type);
        // Types that do not fit the caller's partial type are skipped without counting as a
        // failure.
        if (pmt != nullptr && !candidate.MatchesPartial(pmt)) continue;
        const HRESULT hr = AttemptConnection(pReceivePin, &candidate);
        if (SUCCEEDED(hr)) return hr;
        // Keep the most telling failure: a specific one over a plain refusal.
        if (SUCCEEDED(hrFailure) || hr != VFW_E_TYPE_NOT_ACCEPTED) hrFailure = hr;
    }
    // If no candidate was tried, hrFailure is still S_OK and the answer is
    // VFW_E_NO_ACCEPTABLE_TYPES.
    return FAILED(hrFailure) ? hrFailure : VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt) {
    if (pmt != nullptr && !pmt->IsPartiallySpecified()) return AttemptConnection(pReceivePin, pmt);

    HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int round = 0; round < 2; ++round) {
        // With m_bTryMyTypesFirst false, round 0 gives false (the peer's types) and round 1 gives
        // true (this pin's own); setting the flag swaps the two.
        const bool mine = (round == 0) == m_bTryMyTypesFirst;
        IEnumMediaTypes* pEnum = nullptr;
        const HRESULT hrEnum = mine ? EnumMediaTypes(&pEnum) : pReceivePin->EnumMediaTypes(&pEnum);
        if (FAILED(hrEnum) || pEnum == nullptr) continue;
        const HRESULT hr = TryMediaTypes(pReceivePin, pmt, pEnum);
        pEnum->Release();
        if (SUCCEEDED(hr)) return hr;
        // A round that tried nothing does not hide the error of an earlier one; between two real
        // failures the later wins.
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES) hrFailure = hr;
    }
    return hrFailure;
}

// The peer's half of AttemptConnection, run under this pin's lock. It never calls back into
// Connect, and on failure it leaves this pin unconnected.
STDMETHODIMP CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
    if (pConnector == nullptr || pmt == nullptr) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected != nullptr) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;

    HRESULT hr = CheckConnect(pConnector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    const CMediaType type(*pmt);
    hr = CheckMediaType(&type);
    if (hr == S_OK) {
        m_Connected = pConnector;
        m_Connected->AddRef();
        hr = SetMediaType(&type);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(pConnector);
            if (SUCCEEDED(hr)) return S_OK;
        }
    }
    // This covers SetMediaType and CompleteConnect too, so E_FAIL from either also reaches the
    // connecting pin as a refused type. A success code gets here only when CheckMediaType answered
    // something other than S_OK.
    if (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) hr = VFW_E_TYPE_NOT_ACCEPTED;
    BreakConnect();
    if (m_Connected != nullptr) {
        m_Connected->Release();
        m_Connected = nullptr;
    }
    return hr;
}

STDMETHODIMP CBasePin::Disconnect() {
    CAutoLock lock(m_pLock);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    return DisconnectInternal();
}

// Takes no lock and does not check the filter's state, so the caller must see to both, as
// Disconnect does. If BreakConnect fails, the connection stays in place; S_FALSE means there was
// none.
HRESULT CBasePin::DisconnectInternal() {
    if (m_Connected == nullptr) return S_FALSE;
    const HRESULT hr = BreakConnect();
    if (FAILED(hr)) return hr;
    m_Connected->Release();
    m_Connected = nullptr;
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pPin) {
    if (pPin == nullptr) return E_POINTER;
    CAutoLock lock(m_pLock);
    *pPin = m_Connected;
    if (m_Connected == nullptr) return VFW_E_NOT_CONNECTED;
    // The caller receives a reference and must release it; when unconnected, the output is null.
    m_Connected->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
    if (pmt == nullptr) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected == nullptr) {
        // Fills the caller's structure with an empty type, so it holds defined values even on
        // failure.
        CMediaType empty;
        CopyMediaType(pmt, &empty);
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(pmt, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* pInfo) {
    if (pInfo == nullptr) return E_POINTER;
    pInfo->pFilter = m_pFilter;
    // The caller must release pFilter, as QueryPinInfo's contract requires.
    m_pFilter->AddRef();
    pInfo->dir = m_dir;
    if (m_pName != nullptr) {
        // wcsncpy adds no terminator when the name fills the space, so the last element is set by
        // hand. MAX_PIN_NAME is 128, so a 200-character name is cut to 127.
        std::wcsncpy(pInfo->achName, m_pName, MAX_PIN_NAME - 1);
        pInfo->achName[MAX_PIN_NAME - 1] = L'\0';
    } else {
        pInfo->achName[0] = L'\0';
    }
    return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
    if (pPinDir == nullptr) return E_POINTER;
    *pPinDir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* Id) {
    if (Id == nullptr) return E_POINTER;
    const WCHAR* name = m_pName != nullptr ? m_pName : L"";
    // Allocated with CoTaskMemAlloc, unlike m_pName, because the caller frees it with
    // CoTaskMemFree. A pin without a name yields an empty string.
    const size_t length = std::wcslen(name) + 1;
    *Id = static_cast<LPWSTR>(CoTaskMemAlloc(length * sizeof(WCHAR)));
    if (*Id == nullptr) return E_OUTOFMEMORY;
    std::wmemcpy(*Id, name, length);
    return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
    if (pmt == nullptr) return E_POINTER;
    const CMediaType type(*pmt);
    // S_FALSE is a success code in COM, so it has to be excluded by name to count as a refusal.
    const HRESULT hr = CheckMediaType(&type);
    return SUCCEEDED(hr) && hr != S_FALSE ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
    if (ppEnum == nullptr) return E_POINTER;
    *ppEnum = new (std::nothrow) CEnumMediaTypes(this, 0);
    return *ppEnum != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin** /*apPin*/, ULONG* /*nPin*/) {
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::EndOfStream() { return S_OK; }

// Only stores the values for CurrentStartTime, CurrentStopTime and CurrentRate; a filter that
// passes segments on must do so in an override.
STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    m_tStart = tStart;
    m_tStop = tStop;
    m_dRate = dRate;
    return S_OK;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter* pSender, Quality q) {
    if (m_pQSink == nullptr) return E_NOTIMPL;
    return m_pQSink->Notify(pSender, q);
}

STDMETHODIMP CBasePin::SetSink(IQualityControl* piqc) {
    CAutoLock lock(m_pLock);
    // The sink must outlive its use here, or be cleared by calling SetSink with null.
    m_pQSink = piqc;  // not held, as in the base classes
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) {
    if (pmt == nullptr) return E_POINTER;
    return m_mt.Set(*pmt);
}

// Two pins of the same direction cannot be joined. Overrides should call this first, as
// CBaseOutputPin does, and keep its failure.
HRESULT CBasePin::CheckConnect(IPin* pPin) {
    PIN_DIRECTION dir;
    const HRESULT hr = pPin->QueryDirection(&dir);
    if (FAILED(hr)) return hr;
    return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect() { return S_OK; }

HRESULT CBasePin::CompleteConnect(IPin* /*pReceivePin*/) { return S_OK; }

// Anything but S_OK ends enumeration, so a pin that does not override this offers an empty list
// and relies on the peer's types.
HRESULT CBasePin::GetMediaType(int /*iPosition*/, CMediaType* /*pMediaType*/) {
    return E_UNEXPECTED;
}

HRESULT CBasePin::Run(REFERENCE_TIME /*tStart*/) { return S_OK; }
