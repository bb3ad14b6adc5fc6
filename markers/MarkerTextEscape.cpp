/*
 * Turns arbitrary bytes into text the marker formats can hold, in two separate steps: repair
 * first, then replacement of special characters by entities. OneLineText builds on ValidText, and
 * both public escapers share the switch in Escape. The escapers copy other bytes through
 * unchecked, so text has to be repaired before it reaches them.
 */
#include "markers/MarkerTextEscape.h"

#include "hostkit/Utf8Text.h"

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length test comes first, so text[i + 1] is read only when a two-byte sequence is known to be
// there.
bool IsC1Control(const std::string& text, size_t i, size_t length) {
    // U+0080..U+009F are encoded C2 80..C2 9F.
    return length == 2 && static_cast<unsigned char>(text[i]) == 0xC2 &&
           static_cast<unsigned char>(text[i + 1]) < 0xA0;
}

}  // namespace

std::string ValidText(const std::string& text) {
    std::string clean;
    clean.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceLength(text, i);
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const bool lineOrTab = lead == '\t' || lead == '\n' || lead == '\r';
        if (length == 0 || (length == 1 && (lead < 0x20 || lead == 0x7F) && !lineOrTab) ||
            IsC1Control(text, i, length)) {
            clean += kReplacement;
            // Length 0 still steps one byte, or the loop would never end, and decoding resumes at
            // the very next byte. A C1 control skips both its bytes and leaves a single U+FFFD.
            i += length == 0 ? 1 : length;
        } else {
            clean.append(text, i, length);
            i += length;
        }
    }
    return clean;
}

std::string OneLineText(const std::string& text) {
    std::string line = ValidText(text);
    for (char& c : line) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return line;
}

namespace {

std::string Escape(const std::string& validText, bool quotesAndBreaks) {
    std::string escaped;
    escaped.reserve(validText.size());
    // Going byte by byte is sound for UTF-8: the bytes of a multi-byte character are all 0x80 or
    // above and match no case.
    for (const char c : validText) {
        const char* entity = nullptr;
        switch (c) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '"':
                entity = "&quot;";
                break;
            case '\'':
                entity = "&apos;";
                break;
            case '\t':
                entity = "&#9;";
                break;
            case '\n':
                entity = "&#10;";
                break;
            case '\r':
                entity = "&#13;";
                break;
            default:
                break;
        }
        // The three markup characters are replaced in both modes; the other entities found above
        // apply only with quotesAndBreaks.
        const bool markup = c == '&' || c == '<' || c == '>';
        if (entity != nullptr && (markup || quotesAndBreaks)) {
            escaped += entity;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace

std::string EscapeMarkup(const std::string& validText) { return Escape(validText, false); }

std::string XmlEscape(const std::string& validText) { return Escape(validText, true); }
