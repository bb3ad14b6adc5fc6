// The base classes' owning wrapper of AM_MEDIA_TYPE: copies duplicate the format block,
// destruction frees it.
#pragma once

#include "platform/dshow/MediaType.h"

class CMediaType : public AM_MEDIA_TYPE {
  public:
    CMediaType();
    explicit CMediaType(const GUID* majortype);
    CMediaType(const AM_MEDIA_TYPE& mt, HRESULT* phr = nullptr);
    CMediaType(const CMediaType& mt, HRESULT* phr = nullptr);
    ~CMediaType();

    CMediaType& operator=(const CMediaType& mt);
    CMediaType& operator=(const AM_MEDIA_TYPE& mt);
    // Equal when the three GUIDs match and the format blocks have the same bytes.
    BOOL operator==(const CMediaType& mt) const;
    BOOL operator!=(const CMediaType& mt) const;

    HRESULT Set(const CMediaType& mt);
    HRESULT Set(const AM_MEDIA_TYPE& mt);
    // Whether a major type is set.
    BOOL IsValid() const;

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* ptype) { majortype = *ptype; }
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* ptype) { subtype = *ptype; }
    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* pformattype) { formattype = *pformattype; }

    BOOL IsFixedSize() const { return bFixedSizeSamples; }
    BOOL IsTemporalCompressed() const { return bTemporalCompression; }
    ULONG GetSampleSize() const;
    void SetSampleSize(ULONG sz);
    void SetVariableSize();
    void SetTemporalCompression(BOOL bCompressed);

    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // Replaces the format block with a copy of cb bytes at pFormat. FALSE when out of memory.
    BOOL SetFormat(const BYTE* pFormat, ULONG length);
    // Frees the format block.
    void ResetFormatBuffer();
    // A new zeroed format block of length bytes (the old one is freed), or null.
    BYTE* AllocFormatBuffer(ULONG length);
    // Resizes the format block, keeping what fits; null when out of memory (the old stays).
    BYTE* ReallocFormatBuffer(ULONG length);

    // Back to the state of a new object: fixed-size samples of size 1, no types, no format.
    void InitMediaType();
    // Whether each GUID of this type is GUID_NULL or equal to the other's, and the format
    // blocks match when this one has a format type.
    BOOL MatchesPartial(const CMediaType* ppartial) const;
    // Whether the major type or the format type is left open (the subtype may be).
    BOOL IsPartiallySpecified() const;
};
