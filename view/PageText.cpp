/*
 * Converts text, bytes and numbers into the forms that can stand in an HTML page, its scripts and
 * its URLs, and puts the pieces into a template. The functions keep no state and return new
 * values. ScriptHashSource relies on Base64; the others stand alone, so a caller must pick the
 * escaping that fits the place where the text goes.
 */
#include "view/PageText.h"

#include <charconv>
#include <cstdint>

std::string HtmlEscape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // One pass over the input, so the '&' of a reference just written is not escaped again: "<"
    // gives "&lt;", not "&amp;lt;".
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string ScriptSafeJson(std::string_view json) {
    std::string safe;
    safe.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '<') {
            safe += "\\u003c";
        } else if (c == '>') {
            safe += "\\u003e";
        } else if (c == '&') {
            safe += "\\u0026";
        } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
                   (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            // U+2028 and U+2029 end a line in older script parsers.
            safe += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // With the loop's own ++i this passes all three bytes of the sequence.
            i += 2;
        } else {
            safe += c;
        }
    }
    return safe;
}

std::string Base64(std::string_view bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts to uint8_t keep a byte above 0x7F from being sign-extended over its
        // neighbours. "Man" gives 0x4D616E, whose 6-bit parts 19, 22, 5 and 46 pick "TWFu".
        const std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16 |
                                std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 |
                                std::uint8_t(bytes[i + 2]);
        text +=
            {kDigits[n >> 18], kDigits[(n >> 12) & 63], kDigits[(n >> 6) & 63], kDigits[n & 63]};
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One or two bytes remain; the missing ones count as zero bits and '=' pads the group to
        // four: "M" gives "TQ==", "Ma" gives "TWE=".
        std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (rest == 2) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        text += kDigits[n >> 18];
        text += kDigits[(n >> 12) & 63];
        text += rest == 2 ? kDigits[(n >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::string PercentEncode(std::string_view segment) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : segment) {
        // Unsigned, because a negative char would give a negative index into kHex. 0xC3 becomes
        // "%C3".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

double ShortestDecimal(float value) {
    char text[32];
    // The float overload picks the fewest digits that identify the float, so 0.1f becomes "0.1"
    // and then the double 0.1, where a plain conversion would give 0.10000000149011612.
    const auto written = std::to_chars(text, text + sizeof text, value);
    // Read back correctly rounded, as strtod reads it ("nan" and "inf" too).
    double decimal = 0;
    std::from_chars(text, written.ptr, decimal);
    return decimal;
}

std::string ScriptHashSource(std::string_view hexDigest) {
    const std::string hex(hexDigest);
    std::string digest;
    // Two hex digits make one raw byte, since the policy wants Base64 of the digest itself and not
    // of its hex text. stoi throws for a pair that does not start as a number.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        digest += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return "'sha256-" + Base64(digest) + "'";
}

std::string FillTemplate(
    std::string_view templ,
    std::initializer_list<std::pair<std::string_view, std::string_view>> holes) {
    std::string page;
    std::size_t at = 0;
    while (true) {
        const std::size_t open = templ.find("{{", at);
        const std::size_t close =
            open == std::string_view::npos ? open : templ.find("}}", open + 2);
        // Reached with no "{{" left, or with one that is never closed; the rest of the template is
        // then copied as it stands, braces included.
        if (close == std::string_view::npos) break;
        const std::string_view name = templ.substr(open + 2, close - open - 2);
        page.append(templ.substr(at, open - at));
        for (const auto& [hole, text] : holes) {
            // The search does not stop at a match, so a name listed twice puts in both texts, in
            // order.
            if (hole == name) page.append(text);
        }
        at = close + 2;
    }
    page.append(templ.substr(at));
    return page;
}
