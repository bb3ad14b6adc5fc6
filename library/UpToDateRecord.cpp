#include "UpToDateRecord.h"

#include <nlohmann/json.hpp>

#include "Sha256.h"
#include "datastore/AtomicFileWrite.h"
#include "datastore/ReadWholeFile.h"
#include "hostkit/Utf8Text.h"

namespace {

using Json = nlohmann::json;

std::optional<std::string> ReadBytes(const std::filesystem::path& path) {
    std::string bytes;
    if (!ReadWholeFile(path.string(), bytes).ok()) return std::nullopt;
    return bytes;
}

// The bytes HexBytes wrote; nothing for anything else.
std::optional<std::string> FromHex(const std::string& hex) {
    const auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    if (hex.size() % 2) return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

std::optional<std::string> OptionalText(const Json& value) {
    if (value.is_null()) return std::nullopt;
    return value.get<std::string>();
}

}  // namespace

std::filesystem::path RecordPathFor(const std::filesystem::path& dataFile) {
    // Built piece by piece: GCC 12 warns falsely about "." + string (-Wrestrict).
    std::string name = ".";
    name += dataFile.filename().string();
    name += ".source.json";
    return dataFile.parent_path() / name;
}

std::string WriteUpToDateRecord(const std::filesystem::path& dataFile,
                                const UpToDateRecord& record) {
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
    json["pcm_sha256"] = record.pcmSha256 ? Json(*record.pcmSha256) : Json(nullptr);
    json["tempo"] = record.tempo;
    json["duration"] = record.durationSeconds;
    const std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    const FileStatus status = WriteFileAtomically(RecordPathFor(dataFile).string(), text);
    return status.ok() ? std::string() : status.reason;
}

std::optional<UpToDateRecord> ReadUpToDateRecord(const std::filesystem::path& dataFile) {
    const auto text = ReadBytes(RecordPathFor(dataFile));
    if (!text) return std::nullopt;
    const Json json = Json::parse(*text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    try {
        UpToDateRecord record;
        const auto input = FromHex(json.at("input_bytes").get<std::string>());
        if (!input) return std::nullopt;
        record.input = *input;
        record.stamp.size = json.at("size").get<uint64_t>();
        record.stamp.mtimeNs = json.at("mtime_ns").get<int64_t>();
        record.settings.programVersion = json.at("program_version").get<std::string>();
        record.settings.formatVersion = json.at("format_version").get<int>();
        record.settings.packetFrames = json.at("packet_frames").get<int>();
        record.settings.decibelLoudness = json.at("decibel_loudness").get<bool>();
        record.dataSha256 = json.at("data_sha256").get<std::string>();
        record.labelsSha256 = OptionalText(json.at("labels_sha256"));
        record.pcmSha256 = OptionalText(json.at("pcm_sha256"));
        record.tempo = json.at("tempo").get<double>();
        record.durationSeconds = json.at("duration").get<double>();
        return record;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

std::optional<UpToDate> FindUpToDate(const PlannedResult& planned) {
    auto record = ReadUpToDateRecord(planned.dataFile);
    if (!record || record->input != planned.input || record->settings != planned.settings)
        return std::nullopt;
    const auto stamp = StampOf(planned.input);
    if (!stamp || *stamp != record->stamp) return std::nullopt;
    auto dataFileText = ReadBytes(planned.dataFile);
    if (!dataFileText || Sha256Hex(*dataFileText) != record->dataSha256) return std::nullopt;
    if (planned.labelsFile) {
        const auto labels = ReadBytes(*planned.labelsFile);
        if (!labels || !record->labelsSha256 || Sha256Hex(*labels) != *record->labelsSha256)
            return std::nullopt;
    }
    std::error_code error;
    if (planned.plotFile && !std::filesystem::is_regular_file(*planned.plotFile, error))
        return std::nullopt;
    return UpToDate{std::move(*record), std::move(*dataFileText)};
}
