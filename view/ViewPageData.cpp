/*
 * Writes the page's data block as one JSON object, appended piece by piece to a single string.
 * ViewPageData fixes the order of the members and puts the commas between them; the helpers write
 * a key, an array or a whole nested object and add no comma after it. The file name, link and note
 * pass through Text before they are quoted, so that invalid UTF-8 is replaced first.
 */
#include <cmath>

#include "hostkit/Utf8Text.h"
#include "view/JsonText.h"
#include "view/ViewPage.h"

namespace {

// The block is written straight as text, in the order and the form nlohmann::ordered_json's
// dump() gave it when it was built as a tree: the golden page (tests/golden/demo.view.json)
// and ViewPageDataTest hold it to that.

std::string Text(const std::string& bytes) { return ReplaceInvalidUtf8(bytes, "\xEF\xBF\xBD"); }

// The name is written unescaped, so it must be a plain literal.
void Key(std::string& text, const char* name) {
    text += '"';
    text += name;
    text += "\":";
}

// The comma goes before every element but the first, so a count of 0 gives "[]". `count` is
// separate from the container's size because Series may stop short of the end; it must not exceed
// that size.
template <typename Values, typename Append>
void Array(std::string& text, const Values& values, std::size_t count, Append append) {
    text += '[';
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        append(text, values[i]);
    }
    text += ']';
}

// Times and values pair by pair; a longer series' extra entries are left out.
void Series(std::string& text, const TimedSeries& series) {
    const std::size_t count = std::min(series.time.size(), series.value.size());
    text += "{\"times\":";
    Array(text, series.time, count, AppendJsonFloat);
    text += ",\"values\":";
    Array(text, series.value, count, AppendJsonFloat);
    text += '}';
}

// A hint's time is the data file's float; a beat's is computed, kept to the microsecond.
void MarkerTime(std::string& text, const Marker& marker) {
    if (marker.kind == MarkerKind::beat) {
        // 1.23456789 becomes 1234567.89, rounds to 1234568 and is written as 1.234568.
        AppendJsonDouble(text, std::round(marker.time * 1e6) / 1e6);
    } else {
        // Narrowed back to float so that the short decimal is written: 0.1f held as a double would
        // otherwise print as 0.10000000149011612.
        AppendJsonFloat(text, static_cast<float>(marker.time));
    }
}

void Markers(std::string& text, const std::vector<Marker>& markers, MarkerKind kind) {
    // Both arrays are written from this one list, so entry i of the times and entry i of the
    // strengths belong to the same marker. The pointers refer into `markers`, whose order is kept.
    std::vector<const Marker*> chosen;
    for (const Marker& marker : markers) {
        if (marker.kind == kind) chosen.push_back(&marker);
    }
    text += "{\"times\":";
    Array(text, chosen, chosen.size(),
          [](std::string& out, const Marker* marker) { MarkerTime(out, *marker); });
    text += ",\"strengths\":";
    Array(text, chosen, chosen.size(),
          [](std::string& out, const Marker* marker) { AppendJsonFloat(out, marker->strength); });
    text += '}';
}

void AudioBlock(std::string& text, const ViewAudio& audio) {
    // Each case opens the object and leaves it open; the note and the closing brace shared by all
    // kinds follow the switch.
    switch (audio.kind) {
        case ViewAudio::Kind::kLink:
            text += "{\"kind\":\"link\",\"src\":";
            AppendJsonString(text, Text(audio.link));
            break;
        case ViewAudio::Kind::kEmbedded:
            text += "{\"kind\":\"embedded\",\"mime\":";
            AppendJsonString(text, audio.mimeType);
            text += ",\"bytes\":";
            // Only the number of bytes goes into the block, not the audio itself.
            AppendJsonInteger(text, static_cast<std::int64_t>(audio.bytes.size()));
            break;
        case ViewAudio::Kind::kNone:
            text += "{\"kind\":\"none\"";
            break;
    }
    text += ",\"note\":";
    AppendJsonString(text, Text(audio.note));
    text += '}';
}

void Count(std::string& text, const char* name, std::size_t count) {
    Key(text, name);
    AppendJsonInteger(text, static_cast<std::int64_t>(count));
}

// The peaks' integers, the bulk of the block.
void Peaks(std::string& text, const std::vector<ViewPeak>& peaks) {
    text += "{\"scale\":";
    AppendJsonInteger(text, kViewPeakScale);
    // One pass per member, through a pointer to it, so the page gets two parallel arrays. A single
    // peak of -500 to 750 gives {"scale":1000,"max":[750],"min":[-500]}.
    for (const auto& [name, member] :
         {std::pair{",\"max\":[", &ViewPeak::max}, {",\"min\":[", &ViewPeak::min}}) {
        text += name;
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            if (i > 0) text += ',';
            AppendJsonInteger(text, peaks[i].*member);
        }
        text += ']';
    }
    text += '}';
}

}  // namespace

std::string ViewPageData(const ViewSong& song) {
    // The 12 below is two numbers of up to six characters for each peak. The reservation is only
    // an estimate; a longer block still grows as needed.
    std::string text;
    // "-1000," for each peak, and about 16 bytes for each other number.
    text.reserve(12 * song.peaks.size() +
                 32 * (song.markers.size() + song.data.loudness.time.size()) + 512);
    text += '{';
    Key(text, "fileName");
    AppendJsonString(text, Text(song.fileName));
    text += ',';
    Key(text, "duration");
    AppendJsonDouble(text, song.durationSeconds);
    text += ',';
    Key(text, "tempo");
    AppendJsonFloat(text, song.data.tempo);
    // These count the data file's series, not the markers, which may have been thinned, so they
    // can differ from the lengths of the arrays below.
    text += ",\"counts\":{";
    Count(text, "cutHints", song.data.cutHints.time.size());
    text += ',';
    Count(text, "flashHints", song.data.flashHints.time.size());
    text += ',';
    Count(text, "loudnessPoints", song.data.loudness.time.size());
    text += "},";
    Key(text, "cuts");
    Markers(text, song.markers, MarkerKind::cut);
    text += ',';
    Key(text, "flashes");
    Markers(text, song.markers, MarkerKind::flash);
    text += ',';
    Key(text, "beats");
    Markers(text, song.markers, MarkerKind::beat);
    text += ',';
    Key(text, "loudness");
    Series(text, song.data.loudness);
    text += ',';
    Key(text, "audio");
    AudioBlock(text, song.audio);
    text += ',';
    Key(text, "peaks");
    Peaks(text, song.peaks);
    text += '}';
    return text;
}
