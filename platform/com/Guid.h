// Globally unique identifiers: the 128-bit class and interface identifiers of COM, their
// comparison and their registry text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "platform/Win32Types.h"

#ifdef _WIN32
// GUID, its comparisons, DEFINE_GUID and StringFromGUID2 are the system's (the Windows build
// defines INITGUID, so that each identifier is defined where it is declared).
#include <objbase.h>
// GUID_NULL
#include <cguid.h>
#else
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef GUID* LPGUID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;

constexpr bool IsEqualGUID(REFGUID a, REFGUID b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
}
constexpr bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
constexpr bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
constexpr bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

// Defines a named identifier usable from any translation unit (one definition per program,
// as with INITGUID on Windows, without the need for an initialising unit).
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    inline constexpr GUID name = {(l), (w1), (w2), {(b1), (b2), (b3), (b4), (b5), (b6), (b7), (b8)}}

DEFINE_GUID(GUID_NULL, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
inline constexpr IID IID_NULL = GUID_NULL;
inline constexpr CLSID CLSID_NULL = GUID_NULL;

// The OLE spelling: writes the braced form and its terminator into buffer; returns the
// number of characters written including the terminator, or 0 when cchMax is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int cchMax);
#endif  // _WIN32

// "{58765D78-2274-4909-ABA8-2232DD8F4FF2}" (upper-case hex digits, braces).
std::string GuidToString(REFGUID guid);
// Parses the form above (braces optional, either case). False for anything else.
bool GuidFromString(std::string_view text, GUID* guid);
