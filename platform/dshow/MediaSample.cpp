/*
 * Wraps a caller's buffer with a reference count and the properties that travel with the data.
 * Bits in m_dwFlags say which stored times and type are valid, so the setters and getters work
 * through those bits and a cleared bit hides an old value. The last Release hands the sample to
 * its allocator for reuse, or deletes it when there is none; ResetProperties clears it between two
 * uses.
 */
#include "platform/dshow/MediaSample.h"

#include <new>

#include "platform/dshow/ErrorCodes.h"

CMediaSample::CMediaSample(LPCTSTR /*pName*/, IMemAllocator* pAllocator, HRESULT* phr,
                           BYTE* pBuffer, LONG length)
    : m_pBuffer(pBuffer), m_cbBuffer(length), m_pAllocator(pAllocator) {
    // phr is written only on failure, so the caller must set it to a success code beforehand. The
    // reference count starts at zero: whoever hands the sample out must add the first reference.
    if (length < 0 && phr != nullptr) *phr = VFW_E_BUFFER_OVERFLOW;
}

CMediaSample::~CMediaSample() { DeleteMediaType(m_pMediaType); }

STDMETHODIMP CMediaSample::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IMediaSample) return E_NOINTERFACE;
    *ppv = static_cast<IMediaSample*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef() { return static_cast<ULONG>(++m_cRef); }

STDMETHODIMP_(ULONG) CMediaSample::Release() {
    // The count is kept in a local because the sample may be deleted, or already in use again,
    // once it has been given back; no member may be read after that.
    const LONG remaining = --m_cRef;
    if (remaining == 0) {
        if (m_pAllocator != nullptr) {
            m_pAllocator->ReleaseBuffer(this);
        } else {
            delete this;
        }
    }
    return static_cast<ULONG>(remaining);
}

STDMETHODIMP CMediaSample::GetPointer(BYTE** ppBuffer) {
    if (ppBuffer == nullptr) return E_POINTER;
    *ppBuffer = m_pBuffer;
    return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetSize() { return m_cbBuffer; }

STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
    if (!(m_dwFlags & kTimeValid)) return VFW_E_SAMPLE_TIME_NOT_SET;
    if (pTimeStart == nullptr || pTimeEnd == nullptr) return E_POINTER;
    *pTimeStart = m_Start;
    // Without a stop time the end is given as one unit after the start: a start of 500 yields 501.
    // VFW_S_NO_STOP_TIME is a success code, so callers must test for it by value.
    if (!(m_dwFlags & kStopValid)) {
        *pTimeEnd = m_Start + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *pTimeEnd = m_End;
    return S_OK;
}

STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
    // A null start clears the stop time too, as an end without a start has no meaning. A start
    // alone drops any earlier end.
    if (pTimeStart == nullptr) {
        m_dwFlags &= ~(kTimeValid | kStopValid);
        return S_OK;
    }
    m_Start = *pTimeStart;
    m_dwFlags |= kTimeValid;
    if (pTimeEnd == nullptr) {
        m_dwFlags &= ~kStopValid;
    } else {
        m_End = *pTimeEnd;
        m_dwFlags |= kStopValid;
    }
    return S_OK;
}

// S_FALSE also passes SUCCEEDED, so callers must compare with S_OK; the same holds for IsPreroll
// and IsDiscontinuity.
STDMETHODIMP CMediaSample::IsSyncPoint() { return (m_dwFlags & kSyncPoint) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetSyncPoint(BOOL bIsSyncPoint) {
    m_dwFlags = bIsSyncPoint ? (m_dwFlags | kSyncPoint) : (m_dwFlags & ~kSyncPoint);
    return S_OK;
}

STDMETHODIMP CMediaSample::IsPreroll() { return (m_dwFlags & kPreroll) ? S_OK : S_FALSE; }

STDMETHODIMP CMediaSample::SetPreroll(BOOL bIsPreroll) {
    m_dwFlags = bIsPreroll ? (m_dwFlags | kPreroll) : (m_dwFlags & ~kPreroll);
    return S_OK;
}

STDMETHODIMP_(LONG) CMediaSample::GetActualDataLength() { return m_lActual; }

STDMETHODIMP CMediaSample::SetActualDataLength(LONG length) {
    // The full size is allowed: a buffer of 4096 bytes takes 4096 and refuses 4097, leaving the
    // old length in place.
    if (length < 0 || length > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
    m_lActual = length;
    return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
    if (ppMediaType == nullptr) return E_POINTER;
    // No type change is a success with a null pointer, so the pointer or S_FALSE must be checked.
    // Otherwise the caller receives its own copy and frees it with DeleteMediaType.
    if (!(m_dwFlags & kTypeChanged) || m_pMediaType == nullptr) {
        *ppMediaType = nullptr;
        return S_FALSE;
    }
    *ppMediaType = CreateMediaType(m_pMediaType);
    return *ppMediaType != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType) {
    // The old type goes before the new one is copied, so after a failed copy the sample carries no
    // type at all.
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
    if (pMediaType == nullptr) {
        m_dwFlags &= ~kTypeChanged;
        return S_OK;
    }
    m_pMediaType = CreateMediaType(pMediaType);
    if (m_pMediaType == nullptr) {
        m_dwFlags &= ~kTypeChanged;
        return E_OUTOFMEMORY;
    }
    m_dwFlags |= kTypeChanged;
    return S_OK;
}

STDMETHODIMP CMediaSample::IsDiscontinuity() {
    return (m_dwFlags & kDiscontinuity) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL bDiscontinuity) {
    m_dwFlags = bDiscontinuity ? (m_dwFlags | kDiscontinuity) : (m_dwFlags & ~kDiscontinuity);
    return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
    if (!(m_dwFlags & kMediaTimeValid)) return VFW_E_MEDIA_TIME_NOT_SET;
    if (pTimeStart == nullptr || pTimeEnd == nullptr) return E_POINTER;
    *pTimeStart = m_MediaStart;
    *pTimeEnd = m_MediaStart + m_MediaEnd;
    return S_OK;
}

STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
    if (pTimeStart == nullptr) {
        m_dwFlags &= ~kMediaTimeValid;
        return S_OK;
    }
    if (pTimeEnd == nullptr) return E_POINTER;
    m_MediaStart = *pTimeStart;
    // The end is kept as a distance from the start: 1000 to 1480 is stored as 480, and
    // GetMediaTime adds it back to 1480. The distance must fit in a LONG.
    m_MediaEnd = static_cast<LONG>(*pTimeEnd - *pTimeStart);
    m_dwFlags |= kMediaTimeValid;
    return S_OK;
}

// The previous buffer is not freed, and the whole new one counts as data until SetActualDataLength
// says otherwise. Times, flags and type stay as they were.
HRESULT CMediaSample::SetPointer(BYTE* ptr, LONG cBytes) {
    if (cBytes < 0) return VFW_E_BUFFER_OVERFLOW;
    m_pBuffer = ptr;
    m_cbBuffer = cBytes;
    m_lActual = cBytes;
    return S_OK;
}

void CMediaSample::ResetProperties() {
    // Clearing the flags is enough to invalidate the times, whose old values stay in their fields.
    // The data length returns to the full buffer size, not to zero.
    m_dwFlags = 0;
    m_lActual = m_cbBuffer;
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
}
