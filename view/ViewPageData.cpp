#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "hostkit/Utf8Text.h"
#include "view/PageText.h"
#include "view/ViewPage.h"

namespace {

using Json = nlohmann::ordered_json;

// Peaks as integers in thousandths of full scale: plenty for a drawing, a third of the text.
constexpr int kPeakScale = 1000;

std::string Text(const std::string& bytes) { return ReplaceInvalidUtf8(bytes, "\xEF\xBF\xBD"); }

// Times and values pair by pair; a longer series' extra entries are left out.
Json Series(const TimedSeries& series, const char* timeName, const char* valueName) {
    const std::size_t count = std::min(series.time.size(), series.value.size());
    Json times = Json::array();
    Json values = Json::array();
    for (std::size_t i = 0; i < count; ++i) {
        times.push_back(ShortestDecimal(series.time[i]));
        values.push_back(ShortestDecimal(series.value[i]));
    }
    return Json{{timeName, std::move(times)}, {valueName, std::move(values)}};
}

int Peak(float value) {
    return static_cast<int>(std::lround(std::clamp(value, -1.0f, 1.0f) * kPeakScale));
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
    Json peaksMax = Json::array();
    Json peaksMin = Json::array();
    for (const WaveformColumn& peak : song.peaks) {
        peaksMax.push_back(Peak(peak.max));
        peaksMin.push_back(Peak(peak.min));
    }
    Json beatTimes = Json::array();
    Json beatConfidences = Json::array();
    for (const GridBeat& beat : song.beats) {
        beatTimes.push_back(std::round(beat.time * 1e6) / 1e6);  // to the microsecond
        beatConfidences.push_back(ShortestDecimal(beat.confidence));
    }
    Json data;
    data["fileName"] = Text(song.fileName);
    data["duration"] = song.durationSeconds;
    data["tempo"] = ShortestDecimal(song.data.tempo);
    data["peaks"] = {
        {"scale", kPeakScale}, {"max", std::move(peaksMax)}, {"min", std::move(peaksMin)}};
    data["cuts"] = Series(song.data.cutHints, "times", "strengths");
    data["flashes"] = Series(song.data.flashHints, "times", "strengths");
    data["loudness"] = Series(song.data.loudness, "times", "values");
    data["beats"] = {{"times", std::move(beatTimes)}, {"confidences", std::move(beatConfidences)}};
    data["audio"] = AudioBlock(song.audio);
    return ScriptSafeJson(data.dump());
}
