// The std::wstring forms of the conversions, alike on every target (the conversions
// themselves are per target: UTF-32 wchar_t in WideString.cpp, UTF-16 in win32/).
#include "platform/WideString.h"

bool TryWideToUtf8(const std::wstring& text, std::string& out) {
    // A name holding a NUL would be cut short by the system: it has no byte form.
    if (text.find(L'\0') != std::wstring::npos) {
        out.clear();
        return false;
    }
    return TryWideToUtf8(text.c_str(), out);
}

std::string WideToUtf8(const std::wstring& text) { return WideToUtf8(text.c_str()); }
