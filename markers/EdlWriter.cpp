/*
 * Builds the whole edit list in one string: title and frame-count mode, one event spanning the
 * song, then a locator line per marker in the document's order. Titles and marker texts pass
 * through OneLineText before they join the line-based output.
 */
#include "markers/EdlWriter.h"

#include <cstdio>

#include "markers/MarkerTextEscape.h"
#include "markers/Timecode.h"

namespace {

constexpr size_t kLongestTitle = 70;  // bytes; the format's title field

// At most `bytes` bytes, cut before a UTF-8 sequence rather than inside one.
std::string Shortened(std::string text, size_t bytes) {
    if (text.size() <= bytes) return text;
    // text[end] is the first byte dropped. While it is a continuation byte the cut moves back, so
    // a two-byte character at bytes 69 and 70 goes entirely and 69 bytes remain.
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace

std::string FormatEdl(const MarkerDocument& document) {
    const FrameRate& fps = document.fps;
    const std::string title = OneLineText(document.Title());
    const std::string start = FormatTimecode(0, fps);
    const std::string end = FormatTimecode(document.SongFrames(), fps);
    std::string text = "TITLE: " + Shortened(title, kLongestTitle) + "\r\n";
    text += fps.DropFrame() ? "FCM: DROP FRAME\r\n" : "FCM: NON-DROP FRAME\r\n";
    text += "\r\n";
    char event[160];
    std::snprintf(event, sizeof event, "%03d  %-8s %-5s %-8s %s %s %s %s\r\n", 1, "AX", "AA", "C",
                  start.c_str(), end.c_str(), start.c_str(), end.c_str());
    text += event;
    // The clip name carries the full title; only the TITLE field is shortened.
    text += "* FROM CLIP NAME: " + title + "\r\n";
    for (const Marker& marker : document.markers) {
        char locator[64];
        std::snprintf(locator, sizeof locator, "* LOC: %s %-7s ",
                      FormatTimecode(fps.FrameAt(marker.time), fps).c_str(),
                      MarkerColourName(marker.kind));
        text += locator;
        text += OneLineText(marker.text);
        text += "\r\n";
    }
    return text;
}
