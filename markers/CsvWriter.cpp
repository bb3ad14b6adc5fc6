/*
 * Writes a marker list as CSV: a header row, then one row per marker in the document's order, each
 * ended by CRLF.
 */
#include "markers/CsvWriter.h"

#include <charconv>

#include "markers/MarkerTextEscape.h"
#include "markers/Timecode.h"

namespace {

// to_chars ignores the locale, so the decimal sign is never a comma, which would split the field.
std::string Fixed(double value, int decimals) {
    char digits[64];
    const auto printed =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    return std::string(digits, printed.ptr);
}

// Quotes a field only when it holds a comma, a quote or a line break: say "hi" becomes "say
// ""hi""".
std::string Field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

std::string FormatCsv(const MarkerDocument& document) {
    std::string text = "time,timecode,kind,strength,text\r\n";
    for (const Marker& marker : document.markers) {
        text += Fixed(marker.time, 3) + "," +
                FormatTimecode(document.fps.FrameAt(marker.time), document.fps) + "," +
                MarkerKindName(marker.kind) + "," + Fixed(marker.strength, 3) + "," +
                Field(ValidText(marker.text)) + "\r\n";
    }
    return text;
}
