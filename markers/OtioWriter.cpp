/*
 * Prints the timeline as JSON by appending to one string, the caller passing the nesting depth of
 * each member. Besides the text, OtioText remembers only whether the next member is the first in
 * its bracket, which decides the comma. FormatOtio writes the timeline and its stack, has
 * OtioMarker add each marker there, and then writes one track whose single clip comes from
 * SongClip. Nothing checks the nesting, so each Open needs a Close with the same depth and the
 * matching bracket.
 */
#include "markers/OtioWriter.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "markers/MarkerTextEscape.h"

namespace {

// The document is written as text, in the layout of a JSON printer with an indent of 4 (the
// tree of a JSON library costs ten times as much per marker).
class OtioText {
  public:
    std::string text;

    // An empty key writes an array element or other unnamed value. m_first is set after Key has
    // used it for this member's own comma, so that the first member inside gets none.
    void Open(int depth, const std::string& key, char bracket) {
        Key(depth, key);
        text += bracket;
        text += '\n';
        m_first = true;
    }
    // m_first becomes false because the closed container is itself a member of its parent, whose
    // next member needs a comma. With nothing written since Open, this would leave a blank line,
    // so empty containers are written through Raw as "{}" or "[]".
    void Close(int depth, char bracket) {
        text += '\n';
        Indent(depth);
        text += bracket;
        m_first = false;
    }
    void String(int depth, const std::string& key, const std::string& value) {
        Key(depth, key);
        // The library quotes and escapes the value, and its replace handler turns invalid UTF-8
        // into U+FFFD where the default would throw. The key gets no such treatment.
        text +=
            nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    // The value goes in as it stands, so it must already be valid JSON: a number, null, true or an
    // empty container.
    void Raw(int depth, const std::string& key, const std::string& value) {
        Key(depth, key);
        text += value;
    }
    // The value counts frames at the given rate, not seconds: two seconds at 25 fps are value 50.0
    // with rate 25.0.
    void RationalTime(int depth, const std::string& key, double value, const FrameRate& fps) {
        Open(depth, key, '{');
        String(depth + 1, "OTIO_SCHEMA", "RationalTime.1");
        Raw(depth + 1, "rate", Number(fps.Fps()));
        Raw(depth + 1, "value", Number(value));
        Close(depth, '}');
    }
    void TimeRange(int depth, const std::string& key, double start, double duration,
                   const FrameRate& fps) {
        Open(depth, key, '{');
        String(depth + 1, "OTIO_SCHEMA", "TimeRange.1");
        RationalTime(depth + 1, "duration", duration, fps);
        RationalTime(depth + 1, "start_time", start, fps);
        Close(depth, '}');
    }

    // The shortest text that reads back as the value, with ".0" on whole numbers, as JSON
    // printers write doubles.
    static std::string Number(double value) {
        char digits[64];
        const auto printed = std::to_chars(digits, digits + sizeof digits, value);
        std::string number(digits, printed.ptr);
        // A whole number such as 25 prints as "25" and becomes "25.0", while "29.5" and "1e+30"
        // already read as doubles. The value must be finite, as JSON has no notation for infinity
        // or NaN.
        if (number.find_first_of(".e") == std::string::npos) number += ".0";
        return number;
    }

  private:
    void Indent(int depth) { text.append(static_cast<size_t>(4 * depth), ' '); }
    // The separator before a member, its indent and its key (none in an array).
    void Key(int depth, const std::string& key) {
        if (!m_first) text += ",\n";
        m_first = false;
        Indent(depth);
        if (!key.empty()) {
            text += '"';
            text += key;
            text += "\": ";
        }
    }
    bool m_first = true;
};

// The range snaps the marker to a frame, while the metadata keeps its unrounded time in seconds.
void OtioMarker(OtioText& out, int depth, const Marker& marker, const FrameRate& fps) {
    out.Open(depth, "", '{');
    out.String(depth + 1, "OTIO_SCHEMA", "Marker.2");
    out.Open(depth + 1, "metadata", '{');
    out.Open(depth + 2, "musicanalyse", '{');
    out.String(depth + 3, "kind", MarkerKindName(marker.kind));
    // Widening the float exposes its rounding: a strength of 0.83f prints as 0.8299999833106995.
    out.Raw(depth + 3, "strength", OtioText::Number(static_cast<double>(marker.strength)));
    out.Raw(depth + 3, "seconds", OtioText::Number(marker.time));
    out.Close(depth + 2, '}');
    out.Close(depth + 1, '}');
    out.String(depth + 1, "name", OneLineText(marker.text));
    out.String(depth + 1, "color", MarkerColourName(marker.kind));
    out.TimeRange(depth + 1, "marked_range", static_cast<double>(fps.FrameAt(marker.time)), 0, fps);
    out.String(depth + 1, "comment", "");
    out.Close(depth, '}');
}

void SongClip(OtioText& out, int depth, const MarkerDocument& document) {
    const double frames = static_cast<double>(document.SongFrames());
    const std::string title = ValidText(document.Title());
    out.Open(depth, "", '{');
    out.String(depth + 1, "OTIO_SCHEMA", "Clip.2");
    out.Raw(depth + 1, "metadata", "{}");
    out.String(depth + 1, "name", title);
    out.TimeRange(depth + 1, "source_range", 0, frames, document.fps);
    out.Raw(depth + 1, "effects", "[]");
    out.Raw(depth + 1, "markers", "[]");
    out.Raw(depth + 1, "enabled", "true");
    // The key of the one entry in this map must equal active_media_reference_key below, which
    // selects the clip's media by that name.
    out.Open(depth + 1, "media_references", '{');
    out.Open(depth + 2, "DEFAULT_MEDIA", '{');
    out.String(depth + 3, "OTIO_SCHEMA", "ExternalReference.1");
    out.Raw(depth + 3, "metadata", "{}");
    out.String(depth + 3, "name", title);
    out.TimeRange(depth + 3, "available_range", 0, frames, document.fps);
    out.Raw(depth + 3, "available_image_bounds", "null");
    out.String(depth + 3, "target_url", FileUrl(document.songPath));
    out.Close(depth + 2, '}');
    out.Close(depth + 1, '}');
    out.String(depth + 1, "active_media_reference_key", "DEFAULT_MEDIA");
    out.Close(depth, '}');
}

}  // namespace

std::string FileUrl(const std::string& absolutePath) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // Unsigned bytes keep both table indices within 0 to 15; a negative char would shift to a
    // negative index. Encoding is per byte, so a space becomes "%20" and a two-byte "é" becomes
    // "%C3%A9".
    for (const unsigned char c : absolutePath) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

std::string FormatOtio(const MarkerDocument& document) {
    OtioText out;
    // The root brace is written directly, and m_first starts out true, so the first member gets no
    // comma.
    out.text = "{\n";
    out.String(1, "OTIO_SCHEMA", "Timeline.1");
    out.Open(1, "metadata", '{');
    out.Open(2, "musicanalyse", '{');
    out.String(3, "fps", document.fps.Name());
    out.Close(2, '}');
    out.Close(1, '}');
    out.String(1, "name", ValidText(document.Title()));
    out.Raw(1, "global_start_time", "null");
    out.Open(1, "tracks", '{');
    out.String(2, "OTIO_SCHEMA", "Stack.1");
    out.Raw(2, "metadata", "{}");
    out.String(2, "name", "tracks");
    out.Raw(2, "source_range", "null");
    out.Raw(2, "effects", "[]");
    if (document.markers.empty()) {
        out.Raw(2, "markers", "[]");
    } else {
        out.Open(2, "markers", '[');
        for (const Marker& marker : document.markers) OtioMarker(out, 3, marker, document.fps);
        out.Close(2, ']');
    }
    out.Raw(2, "enabled", "true");
    out.Open(2, "children", '[');
    out.Open(3, "", '{');
    out.String(4, "OTIO_SCHEMA", "Track.1");
    out.Raw(4, "metadata", "{}");
    out.String(4, "name", "Song");
    out.Raw(4, "source_range", "null");
    out.Raw(4, "effects", "[]");
    out.Raw(4, "markers", "[]");
    out.Raw(4, "enabled", "true");
    out.Open(4, "children", '[');
    SongClip(out, 5, document);
    out.Close(4, ']');
    out.String(4, "kind", "Audio");
    out.Close(3, '}');
    out.Close(2, ']');
    out.Close(1, '}');
    out.text += "\n}\n";
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // text would be copied.
    return std::move(out.text);
}
