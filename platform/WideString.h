// Conversions between the wide-character strings of the Win32 interfaces (UTF-32 wchar_t
// here) and the UTF-8 byte strings of the host.
//
// Host strings (file names above all) are bytes that are usually, but not always, UTF-8.
// Utf8ToWide decodes strictly (no overlong forms, no encoded surrogates, nothing above
// U+10FFFF) and carries each byte that is not part of a valid sequence as the lone surrogate
// U+DC00 + byte (U+DC80 to U+DCFF), so that TryWideToUtf8 gives back exactly the same bytes:
// a name survives the round trip through a wide-character interface, and two different names
// never become one.
#pragma once

#include <string>

// The bytes of a wide string made by Utf8ToWide, or of any string of valid code points.
// Fails (out left empty) for a string no byte string converts to: a surrogate other than an
// escaped byte, a code point above U+10FFFF, or escaped bytes that would read as valid UTF-8.
bool TryWideToUtf8(const wchar_t* text, std::string& out);
bool TryWideToUtf8(const std::wstring& text, std::string& out);

// As TryWideToUtf8, for text that is only shown: what cannot be converted becomes U+FFFD.
std::string WideToUtf8(const wchar_t* text);
std::string WideToUtf8(const std::wstring& text);

std::wstring Utf8ToWide(const std::string& text);
