#include "platform/WideString.h"

#include <cstdint>

namespace {

constexpr uint32_t kEscapeBase = 0xDC00;  // a byte b that is not UTF-8 becomes U+DC00 + b
constexpr uint32_t kReplacement = 0xFFFD;

bool IsSurrogate(uint32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }
bool IsEscapedByte(uint32_t cp) { return cp >= kEscapeBase + 0x80 && cp <= kEscapeBase + 0xFF; }

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Appends one wide character; false when no byte string converts to it.
bool AppendWide(std::string& out, uint32_t cp) {
    if (IsEscapedByte(cp)) {
        out += static_cast<char>(cp - kEscapeBase);
        return true;
    }
    if (cp > 0x10FFFF || IsSurrogate(cp)) return false;
    AppendUtf8(out, cp);
    return true;
}

// The length of the valid UTF-8 sequence at text[i] and its code point, or 0 when the bytes
// there are not one (a stray continuation byte, a cut sequence, an overlong form, an encoded
// surrogate, a code point above U+10FFFF).
size_t DecodeOne(const std::string& text, size_t i, uint32_t& cp) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    size_t len = 0;
    uint32_t lowest = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        lowest = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        lowest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (i + len > text.size()) return 0;
    uint32_t value = c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        value = (value << 6) | (cc & 0x3F);
    }
    if (value < lowest || value > 0x10FFFF || IsSurrogate(value)) return 0;
    cp = value;
    return len;
}

}  // namespace

bool TryWideToUtf8(const wchar_t* text, std::string& out) {
    out.clear();
    if (text == nullptr) return true;
    std::string bytes;
    const wchar_t* at = text;
    for (; *at != L'\0'; ++at) {
        if (!AppendWide(bytes, static_cast<uint32_t>(*at))) return false;
    }
    // Escaped bytes that together read as valid UTF-8 would give another string's bytes.
    if (Utf8ToWide(bytes) != std::wstring(text, at)) return false;
    out = std::move(bytes);
    return true;
}

std::string WideToUtf8(const wchar_t* text) {
    std::string out;
    if (TryWideToUtf8(text, out)) return out;
    for (; *text != L'\0'; ++text) {
        if (!AppendWide(out, static_cast<uint32_t>(*text))) AppendUtf8(out, kReplacement);
    }
    return out;
}

std::wstring Utf8ToWide(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        uint32_t cp = 0;
        const size_t len = DecodeOne(text, i, cp);
        if (len == 0) {
            out += static_cast<wchar_t>(kEscapeBase + static_cast<unsigned char>(text[i]));
            ++i;
        } else {
            out += static_cast<wchar_t>(cp);
            i += len;
        }
    }
    return out;
}
