// Media types: AM_MEDIA_TYPE with its format block (allocated with the task allocator),
// the identifiers of the types this system uses, and the helpers that copy and free them.
#pragma once

#include "platform/WaveFormat.h"
#include "platform/com/TaskMemory.h"
#include "platform/com/Unknown.h"

#ifdef _WIN32
// AM_MEDIA_TYPE and the type identifiers are the system's.
#include "platform/dshow/DirectShowSystem.h"
#else
typedef struct _AMMediaType {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;  // unused; released with the type when set
    ULONG cbFormat;
    BYTE* pbFormat;
} AM_MEDIA_TYPE;

// Major types.
DEFINE_GUID(MEDIATYPE_Audio, 0x73647561, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B,
            0x71);
DEFINE_GUID(MEDIATYPE_Video, 0x73646976, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B,
            0x71);
DEFINE_GUID(MEDIATYPE_Stream, 0xE436EB83, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7,
            0x70);
// Subtypes.
inline constexpr GUID MEDIASUBTYPE_NULL = GUID_NULL;
DEFINE_GUID(MEDIASUBTYPE_PCM, 0x00000001, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B,
            0x71);
DEFINE_GUID(MEDIASUBTYPE_IEEE_FLOAT, 0x00000003, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38,
            0x9B, 0x71);
// Format types.
DEFINE_GUID(FORMAT_None, 0x0F6417D6, 0xC318, 0x11D0, 0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31,
            0x96);
DEFINE_GUID(FORMAT_WaveFormatEx, 0x05589F81, 0xC356, 0x11CE, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55,
            0x59, 0x5A);
DEFINE_GUID(FORMAT_VideoInfo, 0x05589F80, 0xC356, 0x11CE, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59,
            0x5A);
#endif  // _WIN32

// Frees the format block and releases pUnk; the structure itself stays.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees the format block and then the structure, which was allocated with CoTaskMemAlloc.
void DeleteMediaType(AM_MEDIA_TYPE* pmt);
// A deep copy into pmtTarget (whose old contents are not freed). E_OUTOFMEMORY, with the
// target's format block empty, when the format block cannot be copied.
HRESULT CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource);
// A deep copy allocated with CoTaskMemAlloc (free it with DeleteMediaType), or null.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSrc);
