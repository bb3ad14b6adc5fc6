// Conversions between the wide-character strings of the Win32 interfaces (UTF-32 wchar_t
// here) and the UTF-8 byte strings of the host.
#pragma once

#include <string>

std::string WideToUtf8(const wchar_t* text);
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
