/*
 * Manages a media type together with the format block it owns. Construction and assignment go
 * through CopyMediaType, so two objects do not share a block, and the destructor frees it. The
 * format methods use CoTaskMemAlloc and CoTaskMemFree, and each allocates the new block before
 * dropping the old one. pbFormat and cbFormat must therefore change together.
 */
#include "platform/dshow/CMediaType.h"

#include <cstring>

CMediaType::CMediaType() : AM_MEDIA_TYPE{} { InitMediaType(); }

CMediaType::CMediaType(const GUID* type) : CMediaType() { majortype = *type; }

CMediaType::CMediaType(const AM_MEDIA_TYPE& mt, HRESULT* phr) : AM_MEDIA_TYPE{} {
    const HRESULT hr = CopyMediaType(this, &mt);
    // Success leaves *phr untouched, so the caller has to initialise it.
    if (FAILED(hr) && phr != nullptr) *phr = hr;
}

CMediaType::CMediaType(const CMediaType& mt, HRESULT* phr)
    : CMediaType(static_cast<const AM_MEDIA_TYPE&>(mt), phr) {}

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType& CMediaType::operator=(const CMediaType& mt) {
    Set(mt);
    return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& mt) {
    Set(mt);
    return *this;
}

// Sample size and the two flags are not compared: types that differ only in lSampleSize, say 1 and
// 4, are equal.
BOOL CMediaType::operator==(const CMediaType& mt) const {
    return majortype == mt.majortype && subtype == mt.subtype && formattype == mt.formattype &&
           cbFormat == mt.cbFormat &&
           (cbFormat == 0 || std::memcmp(pbFormat, mt.pbFormat, cbFormat) == 0);
}

BOOL CMediaType::operator!=(const CMediaType& mt) const { return !(*this == mt); }

HRESULT CMediaType::Set(const CMediaType& mt) { return Set(static_cast<const AM_MEDIA_TYPE&>(mt)); }

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& mt) {
    // Freeing first would destroy the source when a type is assigned to itself.
    if (&mt == this) return S_OK;
    FreeMediaType(*this);
    const HRESULT hr = CopyMediaType(this, &mt);
    return FAILED(hr) ? E_OUTOFMEMORY : S_OK;
}

BOOL CMediaType::IsValid() const { return majortype != GUID_NULL; }

ULONG CMediaType::GetSampleSize() const { return IsFixedSize() ? lSampleSize : 0; }

void CMediaType::SetSampleSize(ULONG sz) {
    if (sz == 0) {
        SetVariableSize();
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = sz;
    }
}

// lSampleSize keeps its old value. After SetSampleSize(4) and SetSampleSize(0) it is still 4, but
// GetSampleSize returns 0.
void CMediaType::SetVariableSize() { bFixedSizeSamples = FALSE; }

void CMediaType::SetTemporalCompression(BOOL bCompressed) { bTemporalCompression = bCompressed; }

BOOL CMediaType::SetFormat(const BYTE* pFormat, ULONG length) {
    if (length == 0) {
        ResetFormatBuffer();
        return TRUE;
    }
    BYTE* copy = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (copy == nullptr) return FALSE;
    // Copying before the old block is freed lets pFormat point into the current block.
    std::memcpy(copy, pFormat, length);
    ResetFormatBuffer();
    pbFormat = copy;
    cbFormat = length;
    return TRUE;
}

void CMediaType::ResetFormatBuffer() {
    CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
    BYTE* buffer = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (buffer == nullptr) return nullptr;
    std::memset(buffer, 0, length);
    ResetFormatBuffer();
    pbFormat = buffer;
    cbFormat = length;
    return buffer;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
    BYTE* buffer = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (buffer == nullptr) return nullptr;
    std::memset(buffer, 0, length);
    // Growing from 18 to 40 bytes copies 18 and leaves 22 zero; shrinking to 10 keeps the first
    // 10. The block moves each time, so pointers from Format() become stale.
    if (pbFormat != nullptr) std::memcpy(buffer, pbFormat, cbFormat < length ? cbFormat : length);
    ResetFormatBuffer();
    pbFormat = buffer;
    cbFormat = length;
    return buffer;
}

void CMediaType::InitMediaType() {
    // This needs pbFormat to be null or owned, which is why the constructor zeroes the base first.
    FreeMediaType(*this);
    majortype = GUID_NULL;
    subtype = GUID_NULL;
    formattype = GUID_NULL;
    bFixedSizeSamples = TRUE;
    bTemporalCompression = FALSE;
    lSampleSize = 1;
}

// GUID_NULL in ppartial acts as a wildcard; an open field in this object does not. A partial type
// with only a major type matches whatever the subtype and format.
BOOL CMediaType::MatchesPartial(const CMediaType* ppartial) const {
    if (ppartial->majortype != GUID_NULL && majortype != ppartial->majortype) return FALSE;
    if (ppartial->subtype != GUID_NULL && subtype != ppartial->subtype) return FALSE;
    if (ppartial->formattype != GUID_NULL) {
        if (formattype != ppartial->formattype || cbFormat != ppartial->cbFormat) return FALSE;
        if (cbFormat != 0 && std::memcmp(pbFormat, ppartial->pbFormat, cbFormat) != 0) {
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CMediaType::IsPartiallySpecified() const {
    return majortype == GUID_NULL || formattype == GUID_NULL;
}
