#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "hostkit/Utf8Text.h"
#include "view/PageText.h"
#include "view/ViewPage.h"

namespace {

using Json = nlohmann::ordered_json;

std::string Text(const std::string& bytes) { return ReplaceInvalidUtf8(bytes, "\xEF\xBF\xBD"); }

// Times and values pair by pair; a longer series' extra entries are left out.
Json Series(const TimedSeries& series) {
    const std::size_t count = std::min(series.time.size(), series.value.size());
    Json times = Json::array();
    Json values = Json::array();
    for (std::size_t i = 0; i < count; ++i) {
        times.push_back(ShortestDecimal(series.time[i]));
        values.push_back(ShortestDecimal(series.value[i]));
    }
    return Json{{"times", std::move(times)}, {"values", std::move(values)}};
}

void AppendIntegers(std::string& text, const std::vector<ViewPeak>& peaks,
                    std::int16_t ViewPeak::*member) {
    text += '[';
    char digits[8];
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        if (i > 0) text += ',';
        const auto written = std::to_chars(digits, digits + sizeof digits, peaks[i].*member);
        text.append(digits, written.ptr);
    }
    text += ']';
}

Json AudioBlock(const ViewAudio& audio) {
    Json block;
    switch (audio.kind) {
        case ViewAudio::Kind::kLink:
            block["kind"] = "link";
            block["src"] = Text(audio.link);
            break;
        case ViewAudio::Kind::kEmbedded:
            block["kind"] = "embedded";
            block["mime"] = audio.mimeType;
            block["bytes"] = audio.bytes.size();
            break;
        case ViewAudio::Kind::kNone:
            block["kind"] = "none";
            break;
    }
    block["note"] = Text(audio.note);
    return block;
}

}  // namespace

std::string ViewPageData(const ViewSong& song) {
    Json kinds = Json::object();
    for (const char* kind : {"cuts", "flashes", "beats"})
        kinds[kind] = {{"times", Json::array()}, {"strengths", Json::array()}};
    for (const Marker& marker : song.markers) {
        Json& series = kinds[marker.kind == MarkerKind::cut     ? "cuts"
                             : marker.kind == MarkerKind::flash ? "flashes"
                                                                : "beats"];
        // A hint's time is the data file's float; a beat's is computed, kept to the microsecond.
        series["times"].push_back(marker.kind == MarkerKind::beat
                                      ? std::round(marker.time * 1e6) / 1e6
                                      : ShortestDecimal(static_cast<float>(marker.time)));
        series["strengths"].push_back(ShortestDecimal(marker.strength));
    }
    Json data;
    data["fileName"] = Text(song.fileName);
    data["duration"] = song.durationSeconds;
    data["tempo"] = ShortestDecimal(song.data.tempo);
    data["counts"] = {{"cutHints", song.data.cutHints.time.size()},
                      {"flashHints", song.data.flashHints.time.size()},
                      {"loudnessPoints", song.data.loudness.time.size()}};
    data["cuts"] = std::move(kinds["cuts"]);
    data["flashes"] = std::move(kinds["flashes"]);
    data["beats"] = std::move(kinds["beats"]);
    data["loudness"] = Series(song.data.loudness);
    data["audio"] = AudioBlock(song.audio);
    // The peaks, the bulk of the block, written straight as text.
    std::string text = data.dump();
    text.pop_back();
    text += ",\"peaks\":{\"scale\":" + std::to_string(kViewPeakScale) + ",\"max\":";
    AppendIntegers(text, song.peaks, &ViewPeak::max);
    text += ",\"min\":";
    AppendIntegers(text, song.peaks, &ViewPeak::min);
    text += "}}";
    return ScriptSafeJson(text);
}
