/*
 * Builds the cues in memory in the order of the document's markers, without sorting them.
 */
#include "markers/WebVttWriter.h"

#include "markers/MarkerTextEscape.h"
#include "markers/Timecode.h"

std::string FormatWebVtt(const MarkerDocument& document) {
    std::string text = "WEBVTT\n";
    const double frame = 1.0 / document.fps.Fps();
    for (const Marker& marker : document.markers) {
        // Gives the blank line that ends the header or the previous cue.
        text += '\n';
        text += FormatClock(marker.time);
        text += " --> ";
        text += FormatClock(marker.time + frame);
        text += '\n';
        text += EscapeMarkup(OneLineText(marker.text));
        text += '\n';
    }
    return text;
}
