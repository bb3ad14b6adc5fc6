// UTF-16 wide strings, as Windows has them, to and from UTF-8. A name's wide form is what the
// system stores, so the exact conversion fails for what has no UTF-8 form (an unpaired
// surrogate); the shown form and the decoding replace such code units and bytes by U+FFFD.
#include "platform/WideString.h"

#include <windows.h>

namespace {

bool Convert(const wchar_t* text, int length, DWORD flags, std::string& out) {
    out.clear();
    if (length == 0) return true;
    const int size =
        WideCharToMultiByte(CP_UTF8, flags, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return false;
    out.resize(static_cast<size_t>(size));
    WideCharToMultiByte(CP_UTF8, flags, text, length, out.data(), size, nullptr, nullptr);
    return true;
}

int LengthOf(const wchar_t* text) { return text == nullptr ? 0 : static_cast<int>(wcslen(text)); }

}  // namespace

bool TryWideToUtf8(const wchar_t* text, std::string& out) {
    if (Convert(text, LengthOf(text), WC_ERR_INVALID_CHARS, out)) return true;
    out.clear();
    return false;
}

std::string WideToUtf8(const wchar_t* text) {
    std::string out;
    Convert(text, LengthOf(text), 0, out);
    return out;
}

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
