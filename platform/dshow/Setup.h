// Filter setup data, as a module describes its filters for registration, and the merits.
// On Windows the system declares REGPINTYPES, REGFILTERPINS and the merits (with the pin
// names not const); the setup records here have the same layout.
#pragma once

#include "platform/com/Guid.h"

#ifdef _WIN32
#include "platform/dshow/DirectShowSystem.h"
#endif

typedef struct _AMOVIESETUP_MEDIATYPE {
    const CLSID* clsMajorType;
    const CLSID* clsMinorType;
} AMOVIESETUP_MEDIATYPE;
typedef AMOVIESETUP_MEDIATYPE* PAMOVIESETUP_MEDIATYPE;

// The names are const here so that wide literals need no cast.
typedef struct _AMOVIESETUP_PIN {
    LPCWSTR strName;
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero;
    BOOL bMany;
    const CLSID* clsConnectsToFilter;
    LPCWSTR strConnectsToPin;
    UINT nMediaTypes;
    const AMOVIESETUP_MEDIATYPE* lpMediaType;
} AMOVIESETUP_PIN;
typedef AMOVIESETUP_PIN* PAMOVIESETUP_PIN;

typedef struct _AMOVIESETUP_FILTER {
    const CLSID* clsID;
    LPCWSTR strName;
    DWORD dwMerit;
    UINT nPins;
    const AMOVIESETUP_PIN* lpPin;
} AMOVIESETUP_FILTER;
typedef AMOVIESETUP_FILTER* PAMOVIESETUP_FILTER;

#ifndef _WIN32
typedef AMOVIESETUP_MEDIATYPE REGPINTYPES;
typedef AMOVIESETUP_PIN REGFILTERPINS;

constexpr DWORD MERIT_PREFERRED = 0x800000;
constexpr DWORD MERIT_NORMAL = 0x600000;
constexpr DWORD MERIT_UNLIKELY = 0x400000;
constexpr DWORD MERIT_DO_NOT_USE = 0x200000;
constexpr DWORD MERIT_SW_COMPRESSOR = 0x100000;
constexpr DWORD MERIT_HW_COMPRESSOR = 0x100050;
#endif
