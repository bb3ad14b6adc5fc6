/*
 * Converts GUIDs to and from their dashed hexadecimal text. GuidToString does the formatting, and
 * StringFromGUID2 widens its result for builds outside Windows. Parsing settles the layout first,
 * by length and dash positions, and then reads digit groups at fixed offsets. That order matters
 * because the digit reader indexes the text without a bounds check of its own.
 */
#include "platform/com/Guid.h"

#include <cstdio>

std::string GuidToString(REFGUID g) {
    // 32 digits, 4 dashes and 2 braces make 38 characters, plus the terminator.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads digits hex digits at text[pos...] into value.
bool ReadHex(std::string_view text, size_t pos, int digits, uint32_t* value) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        // The caller must have made sure that pos + digits stays within text.
        int d = HexValue(text[pos + i]);
        if (d < 0) return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    *value = v;
    return true;
}

}  // namespace

bool GuidFromString(std::string_view text, GUID* guid) {
    // Braces come off only as a pair: 38 characters become the 36 between them, so the offsets
    // below hold for both forms.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        text = text.substr(1, 36);
    }
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-') {
        return false;
    }
    // Filled locally, so *guid keeps its old value when a later group turns out malformed.
    GUID g{};
    uint32_t v = 0;
    if (!ReadHex(text, 0, 8, &v)) return false;
    g.Data1 = v;
    if (!ReadHex(text, 9, 4, &v)) return false;
    g.Data2 = static_cast<uint16_t>(v);
    if (!ReadHex(text, 14, 4, &v)) return false;
    g.Data3 = static_cast<uint16_t>(v);
    // Two digits per byte: the fourth group holds bytes 0 and 1 at 19 and 21, then the dash at 23
    // is stepped over and the other six start at 24.
    static constexpr size_t kBytePositions[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text, kBytePositions[i], 2, &v)) return false;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    *guid = g;
    return true;
}

#ifndef _WIN32
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int cchMax) {
    const std::string text = GuidToString(guid);
    const int needed = static_cast<int>(text.size()) + 1;
    if (buffer == nullptr || cchMax < needed) return 0;
    for (size_t i = 0; i < text.size(); ++i) buffer[i] = static_cast<wchar_t>(text[i]);
    buffer[text.size()] = L'\0';
    return needed;
}
#endif
