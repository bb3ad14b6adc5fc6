#include "ManifestMerge.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "datastore/ReadWholeFile.h"

namespace {

using Json = nlohmann::json;

struct Entry {
    std::string input;
    std::string line;
};

bool ReadEntry(const std::string& line, Entry& entry, ManifestStatus& status, double& seconds,
               std::string& error) {
    const Json json = Json::parse(line, nullptr, false);
    if (!json.is_object() || !json.contains("input") || !json["input"].is_string() ||
        !json.contains("status") || !json["status"].is_string())
        return false;
    const std::string name = json["status"];
    if (name == "ok") {
        status = ManifestStatus::ok;
    } else if (name == "failed") {
        status = ManifestStatus::failed;
    } else if (name == "skipped") {
        status = ManifestStatus::skipped;
    } else if (name == "no_sound") {
        status = ManifestStatus::no_sound;
    } else {
        return false;
    }
    entry.input = json["input"];
    seconds = json.contains("seconds") && json["seconds"].is_number() ? double(json["seconds"]) : 0;
    error = json.contains("error") && json["error"].is_string() ? std::string(json["error"]) : "";
    return true;
}

}  // namespace

MergedManifest MergeManifests(const std::vector<std::string>& paths) {
    MergedManifest merged;
    std::vector<Entry> entries;
    for (const auto& path : paths) {
        std::string text;
        const FileStatus read = ReadWholeFile(path, text);
        if (!read.ok()) {
            merged.problems.push_back(read.reason);
            continue;
        }
        size_t at = 0;
        for (size_t number = 1; at < text.size(); ++number) {
            const size_t end = text.find('\n', at);
            if (end == std::string::npos) {
                merged.problems.push_back(path + ": line " + std::to_string(number) +
                                          " is cut short; left out");
                break;
            }
            Entry entry;
            entry.line = text.substr(at, end + 1 - at);
            at = end + 1;
            ManifestStatus status;
            double seconds;
            std::string error;
            if (!ReadEntry(entry.line, entry, status, seconds, error)) {
                merged.problems.push_back(path + ": line " + std::to_string(number) +
                                          " is not a manifest entry; left out");
                continue;
            }
            merged.counts.Add(status);
            merged.seconds += seconds;
            if (status == ManifestStatus::failed)
                merged.failures.push_back(entry.input + ": " + error);
            entries.push_back(std::move(entry));
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.input < b.input; });
    for (auto& entry : entries) merged.lines.push_back(std::move(entry.line));
    std::sort(merged.failures.begin(), merged.failures.end());
    return merged;
}
