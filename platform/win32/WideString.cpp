// UTF-16 wide strings, as Windows has them, to and from UTF-8. Unpaired surrogates (and
// bytes that are not UTF-8) become U+FFFD, as the conversions elsewhere do.
#include "platform/WideString.h"

#include <windows.h>

std::string WideToUtf8(const wchar_t* text) {
    std::string out;
    if (text == nullptr || *text == L'\0') return out;
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return out;
    out.resize(static_cast<size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size) - 1);
    return out;
}

std::string WideToUtf8(const std::wstring& text) { return WideToUtf8(text.c_str()); }

std::wstring Utf8ToWide(const std::string& text) {
    std::wstring out;
    if (text.empty()) return out;
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    if (size <= 0) return out;
    out.resize(static_cast<size_t>(size));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), size);
    return out;
}
