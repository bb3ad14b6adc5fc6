#include <bit>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "datastore/DataFileFormat.h"
#include "datastore/SeriesFault.h"

namespace {

using Json = nlohmann::ordered_json;

// The JSON number for a float: the double nearest to the float's shortest decimal form
// (so 0.1f is written "0.1", not "0.10000000149011612"), unless that double does not read
// back as the same float, in which case the float's exact value. The reader converts the
// double to float, so either way the same 32 bits come back.
double JsonNumberForFloat(float value) {
    char text[32];
    const auto printed = std::to_chars(text, text + sizeof text, value);
    double shortest = 0.0;
    const auto parsed = std::from_chars(text, printed.ptr, shortest);
    if (printed.ec == std::errc() && parsed.ec == std::errc() &&
        std::bit_cast<uint32_t>(static_cast<float>(shortest)) == std::bit_cast<uint32_t>(value)) {
        return shortest;
    }
    return static_cast<double>(value);
}

Json FloatArray(const std::vector<float>& values) {
    Json array = Json::array();
    for (const float value : values) array.push_back(JsonNumberForFloat(value));
    return array;
}

Json SeriesObject(const TimedSeries& series) {
    return Json{{"time", FloatArray(series.time)}, {"value", FloatArray(series.value)}};
}

// The first reason the data cannot be written, or an empty string.
std::string FindUnwritable(const MusicAnalysisData& data) {
    if (!std::isfinite(data.tempo)) return "tempo is not finite";
    for (const auto& [name, series] :
         {std::pair{"cutHints", &data.cutHints}, std::pair{"flashHints", &data.flashHints},
          std::pair{"loudness", &data.loudness}}) {
        std::string reason = SeriesFault(name, *series);
        if (!reason.empty()) return reason;
    }
    if (!std::isfinite(data.meanPacketMean)) return "meanPacketMean is not finite";
    if (!std::isfinite(data.meanPacketVar)) return "meanPacketVar is not finite";
    return {};
}

}  // namespace

FileStatus FormatDataFile(const MusicAnalysisData& data, std::string& text) {
    const std::string unwritable = FindUnwritable(data);
    if (!unwritable.empty()) {
        return FileStatus::Failure(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), unwritable);
    }
    const Json file{
        {"format", kDataFileFormatName},
        {"version", kMMDFVersion},
        {"tempo", JsonNumberForFloat(data.tempo)},
        {"cutHints", SeriesObject(data.cutHints)},
        {"flashHints", SeriesObject(data.flashHints)},
        {"loudness", SeriesObject(data.loudness)},
        {"sampleRange", Json{{"min", data.sampleMin}, {"max", data.sampleMax}}},
        {"packetStatistics",
         Json{{"meanPacketMean", data.meanPacketMean}, {"meanPacketVar", data.meanPacketVar}}},
    };
    text = file.dump(2) + "\n";
    return FileStatus::Success();
}
