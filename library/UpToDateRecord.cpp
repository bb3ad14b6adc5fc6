#include "UpToDateRecord.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <type_traits>

#include "BoundedRead.h"
#include "Sha256.h"
#include "datastore/AtomicFileWrite.h"
#include "hostkit/Utf8Text.h"

namespace {

using Json = nlohmann::json;

std::optional<std::string> ReadBytes(const std::filesystem::path& path, size_t limit) {
    std::string bytes, why;
    if (!ReadFileAtMost(path.string(), limit, bytes, why)) return std::nullopt;
    return bytes;
}

// Whether the file is there with the recorded hash.
bool HasHash(const std::filesystem::path& path, const std::optional<std::string>& sha256) {
    const auto bytes = ReadBytes(path, kLargestResultFile);
    return bytes && sha256 && Sha256Hex(*bytes) == *sha256;
}

// The data file's tempo, when its closing cut hint (the song's end) agrees with the recorded
// duration (a data file without cut hints has nothing to say about it).
std::optional<double> CheckedTempo(const std::string& dataFileText, double durationSeconds) {
    // The closing hint is the song's duration as a float; the duration is measured in
    // source frames, the hint in resampled ones: they agree to well within a millisecond.
    constexpr double kDurationAgreement = 0.001;
    const Json data = Json::parse(dataFileText, nullptr, false);
    if (!data.is_object() || !data.contains("tempo") || !data["tempo"].is_number())
        return std::nullopt;
    const auto hints = data.find("cutHints");
    if (hints != data.end() && hints->is_object() && hints->contains("time") &&
        (*hints)["time"].is_array() && !(*hints)["time"].empty()) {
        const Json& end = (*hints)["time"].back();
        if (!end.is_number() || !(std::abs(double(end) - durationSeconds) <= kDurationAgreement))
            return std::nullopt;
    }
    return double(data["tempo"]);
}

// A member that is a JSON integer within T's range; anything else (a fraction, a number out
// of range, which a plain conversion would turn into another value or worse) is no record.
template <typename T>
T Integer(const Json& json, const char* name) {
    const Json& value = json.at(name);
    const bool fits = value.is_number_unsigned()
                          ? value.get<uint64_t>() <= uint64_t(std::numeric_limits<T>::max())
                      : value.is_number_integer()
                          ? value.get<int64_t>() >= int64_t(std::numeric_limits<T>::min()) &&
                                (std::is_unsigned_v<T> ||
                                 value.get<int64_t>() <= int64_t(std::numeric_limits<T>::max()))
                          : false;
    if (!fits) throw std::range_error(std::string(name) + " is no integer of its range");
    return value.get<T>();
}

std::optional<std::string> OptionalText(const Json& value) {
    if (value.is_null()) return std::nullopt;
    return value.get<std::string>();
}

// A path: its exact bytes decide, "path" is there for people (as "input" is).
Json OutputJson(const RecordedOutput& output) {
    const std::string path = output.planned.path.string();
    Json json;
    json["path"] = ReplaceInvalidUtf8(path, "\xEF\xBF\xBD");
    json["path_bytes"] = HexBytes(path);
    json["settings"] = Json::object();
    for (const auto& [name, value] : output.planned.settings)
        json["settings"][ReplaceInvalidUtf8(name, "\xEF\xBF\xBD")] =
            ReplaceInvalidUtf8(value, "\xEF\xBF\xBD");
    json["sha256"] = output.sha256;
    return json;
}

// Throws Json::exception for anything but an output as OutputJson writes it.
RecordedOutput OutputFrom(const Json& json) {
    RecordedOutput output;
    const auto path = FromHex(json.at("path_bytes").get<std::string>());
    if (!path) throw std::range_error("path_bytes is no hex");
    output.planned.path = *path;
    const Json& settings = json.at("settings");
    if (!settings.is_object()) throw std::range_error("settings is no object");
    for (const auto& [name, value] : settings.items())
        output.planned.settings[name] = value.get<std::string>();
    output.sha256 = json.at("sha256").get<std::string>();
    return output;
}

}  // namespace

std::filesystem::path RecordPathFor(const std::filesystem::path& dataFile) {
    // Built piece by piece: GCC 12 warns falsely about "." + string (-Wrestrict).
    std::string name = ".";
    name += dataFile.filename().string();
    name += ".source.json";
    return dataFile.parent_path() / name;
}

std::string UpToDateRecordText(const UpToDateRecord& record) {
    Json json;
    // The path's exact bytes decide; "input" is there for people (U+FFFD where not UTF-8).
    json["input"] = ReplaceInvalidUtf8(record.input, "\xEF\xBF\xBD");
    json["input_bytes"] = HexBytes(record.input);
    json["size"] = record.stamp.size;
    json["mtime_ns"] = record.stamp.mtimeNs;
    json["program_version"] = record.settings.programVersion;
    json["format_version"] = record.settings.formatVersion;
    json["packet_frames"] = record.settings.packetFrames;
    json["decibel_loudness"] = record.settings.decibelLoudness;
    json["data_sha256"] = record.dataSha256;
    json["labels_sha256"] = record.labelsSha256 ? Json(*record.labelsSha256) : Json(nullptr);
    json["plot_sha256"] = record.plotSha256 ? Json(*record.plotSha256) : Json(nullptr);
    // (Only where there is something to say, so that a record of a data file alone reads as
    // it always has.)
    if (record.plotBeats) json["plot_beats"] = *record.plotBeats;
    if (!record.outputs.empty()) {
        json["outputs"] = Json::array();
        for (const auto& output : record.outputs) json["outputs"].push_back(OutputJson(output));
    }
    json["pcm_sha256"] = record.pcmSha256 ? Json(*record.pcmSha256) : Json(nullptr);
    json["tempo"] = record.tempo;
    json["duration"] = record.durationSeconds;
    return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string WriteUpToDateRecord(const std::filesystem::path& dataFile,
                                const UpToDateRecord& record) {
    const std::string text = UpToDateRecordText(record);
    // A record no run would read is not kept (its outputs' paths are too long).
    if (text.size() > kLargestRecord)
        return "the record would be larger than the " + std::to_string(kLargestRecord / 1024) +
               " KiB a record is read to";
    const FileStatus status = WriteFileAtomically(RecordPathFor(dataFile).string(), text);
    return status.ok() ? std::string() : status.reason;
}

std::optional<UpToDateRecord> ReadUpToDateRecord(const std::filesystem::path& dataFile) {
    const auto text = ReadBytes(RecordPathFor(dataFile), kLargestRecord);
    if (!text) return std::nullopt;
    return ParseUpToDateRecord(*text);
}

std::optional<UpToDateRecord> ParseUpToDateRecord(std::string_view text) {
    if (text.size() > kLargestRecord) return std::nullopt;
    const Json json = Json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    try {
        UpToDateRecord record;
        const auto input = FromHex(json.at("input_bytes").get<std::string>());
        if (!input) return std::nullopt;
        record.input = *input;
        record.stamp.size = Integer<uint64_t>(json, "size");
        record.stamp.mtimeNs = Integer<int64_t>(json, "mtime_ns");
        record.settings.programVersion = json.at("program_version").get<std::string>();
        record.settings.formatVersion = Integer<int>(json, "format_version");
        record.settings.packetFrames = Integer<int>(json, "packet_frames");
        record.settings.decibelLoudness = json.at("decibel_loudness").get<bool>();
        record.dataSha256 = json.at("data_sha256").get<std::string>();
        record.labelsSha256 = OptionalText(json.at("labels_sha256"));
        record.pcmSha256 = OptionalText(json.at("pcm_sha256"));
        // (Records from before pictures were hashed have none: a picture is then drawn again.)
        if (json.contains("plot_sha256")) record.plotSha256 = OptionalText(json["plot_sha256"]);
        // (Records from before these were kept have neither: their pictures, pages and
        // marker files are made again when asked for.)
        if (json.contains("plot_beats")) record.plotBeats = json["plot_beats"].get<bool>();
        if (json.contains("outputs")) {
            const Json& outputs = json["outputs"];
            if (!outputs.is_array()) return std::nullopt;
            for (const Json& output : outputs) record.outputs.push_back(OutputFrom(output));
        }
        record.tempo = json.at("tempo").get<double>();
        record.durationSeconds = json.at("duration").get<double>();
        return record;
    } catch (const Json::exception&) {
        return std::nullopt;
    } catch (const std::range_error&) {
        return std::nullopt;
    }
}

std::optional<UpToDate> FindUpToDate(const PlannedResult& planned) {
    auto record = ReadUpToDateRecord(planned.dataFile);
    if (!record || record->input != planned.input || record->settings != planned.settings)
        return std::nullopt;
    const auto stamp = StampOf(planned.input);
    if (!stamp || *stamp != record->stamp) return std::nullopt;
    auto dataFileText = ReadBytes(planned.dataFile, kLargestResultFile);
    if (!dataFileText || Sha256Hex(*dataFileText) != record->dataSha256) return std::nullopt;
    if (planned.labelsFile && !HasHash(*planned.labelsFile, record->labelsSha256))
        return std::nullopt;
    if (planned.plotFile &&
        (!HasHash(*planned.plotFile, record->plotSha256) || record->plotBeats != planned.plotBeats))
        return std::nullopt;
    for (const PlannedOutput& output : planned.outputs) {
        const auto recorded =
            std::find_if(record->outputs.begin(), record->outputs.end(),
                         [&](const RecordedOutput& kept) { return kept.planned == output; });
        if (recorded == record->outputs.end() || !HasHash(output.path, recorded->sha256))
            return std::nullopt;
    }
    const auto tempo = CheckedTempo(*dataFileText, record->durationSeconds);
    if (!tempo) return std::nullopt;
    record->tempo = *tempo;
    return UpToDate{std::move(*record), std::move(*dataFileText)};
}
