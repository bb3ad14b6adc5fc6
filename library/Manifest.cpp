#include "Manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "hostkit/Utf8Text.h"

namespace {

using Json = nlohmann::ordered_json;

// A single-precision value as the shortest decimal that reads back as the same float
// (120.0 rather than 119.99999237060547 for a tempo of 120 stored in a float).
Json FloatNumber(double value) {
    if (!std::isfinite(value)) return nullptr;
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<float>(value)).ptr;
    return Json::parse(std::string(text, end));
}

template <typename T, typename F>
Json Optional(const std::optional<T>& value, F&& convert) {
    return value ? convert(*value) : Json(nullptr);
}

}  // namespace

const char* StatusName(ManifestStatus status) {
    switch (status) {
        case ManifestStatus::ok:
            return "ok";
        case ManifestStatus::failed:
            return "failed";
        case ManifestStatus::skipped:
            return "skipped";
        case ManifestStatus::no_sound:
            return "no_sound";
    }
    return "failed";
}

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat info {};
    if (path == "-" || stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileStamp{static_cast<uint64_t>(info.st_size),
                     int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

std::string ManifestLine(const ManifestEntry& entry) {
    Json line;
    // A path that is not UTF-8 shows U+FFFD in "input"; its exact bytes are in "input_bytes".
    const std::string text = ReplaceInvalidUtf8(entry.input, "\xEF\xBF\xBD");
    line["input"] = text;
    line["input_bytes"] = text != entry.input ? Json(HexBytes(entry.input)) : Json(nullptr);
    line["size"] = Optional(entry.stamp, [](const FileStamp& s) { return Json(s.size); });
    line["mtime_ns"] = Optional(entry.stamp, [](const FileStamp& s) { return Json(s.mtimeNs); });
    line["pcm_sha256"] = Optional(entry.pcmSha256, [](const std::string& s) { return Json(s); });
    line["program_version"] = entry.settings.programVersion;
    line["format_version"] = entry.settings.formatVersion;
    line["packet_frames"] = entry.settings.packetFrames;
    line["decibel_loudness"] = entry.settings.decibelLoudness;
    line["output"] = entry.output.empty() ? Json(nullptr) : Json(entry.output);
    line["output_sha256"] =
        Optional(entry.outputSha256, [](const std::string& s) { return Json(s); });
    line["status"] = StatusName(entry.status);
    line["error"] = entry.status == ManifestStatus::failed ? Json(entry.error) : Json(nullptr);
    line["tempo"] = Optional(entry.tempo, FloatNumber);
    line["duration"] = Optional(entry.durationSeconds, [](double d) { return Json(d); });
    line["seconds"] = std::round(entry.seconds * 1000) / 1000;
    // Invalid UTF-8 in another path is written as U+FFFD rather than stopping the run.
    return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::unique_ptr<ManifestWriter> ManifestWriter::Open(const std::string& path, std::string& why) {
    // Its folder is made as -o DIR/ is (shard manifests usually go beside the data files).
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = "cannot write the manifest " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<ManifestWriter>(new ManifestWriter(fd, path));
}

ManifestWriter::~ManifestWriter() { close(m_fd); }

bool ManifestWriter::Append(const ManifestEntry& entry, std::string& why) {
    const std::string line = ManifestLine(entry);
    std::lock_guard lock(m_mutex);
    size_t at = 0;
    while (at < line.size()) {
        const ssize_t n = pwrite(m_fd, line.data() + at, line.size() - at, off_t(m_length + at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = "cannot write the manifest " + m_path + ": " +
                  (n < 0 ? std::strerror(errno) : "nothing written");
            // A part of a line would read as a damaged entry: take it off again.
            if (ftruncate(m_fd, off_t(m_length)) != 0)
                why += " (and a part of the line stays in it)";
            return false;
        }
        at += static_cast<size_t>(n);
    }
    m_length += line.size();
    return true;
}

void ManifestCounts::Add(ManifestStatus status) {
    switch (status) {
        case ManifestStatus::ok:
            ++ok;
            break;
        case ManifestStatus::failed:
            ++failed;
            break;
        case ManifestStatus::skipped:
            ++skipped;
            break;
        case ManifestStatus::no_sound:
            ++withoutSound;
            break;
    }
}

std::string ManifestCounts::Text() const {
    return std::to_string(ok) + " ok, " + std::to_string(failed) + " failed, " +
           std::to_string(skipped) + " skipped" +
           (withoutSound > 0 ? ", " + std::to_string(withoutSound) + " without sound" : "");
}
