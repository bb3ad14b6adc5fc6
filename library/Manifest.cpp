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

#include "datastore/AtomicFileWrite.h"
#include "hostkit/PathNul.h"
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

namespace {

// The attempts at taking a manifest whose name is changed under us meanwhile.
constexpr int kOpenAttempts = 8;

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// One spelling for every name of a path ("m.jsonl", "./m.jsonl", "/here/m.jsonl").
std::filesystem::path PathKey(const std::string& path) {
    std::error_code error;
    std::filesystem::path key =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    return error ? std::filesystem::path(path).lexically_normal() : key;
}

// The file at the path, locked for this run; -1 with the reason otherwise, or -2 when the
// name changed while it was taken (to try again).
int TakeManifest(const std::string& path, std::string& why) {
    // Judged by what the name leads to first, without opening it: a pipe is never opened
    // (it would wait for a writer), nor anything that stands for a descriptor (/dev/stdout).
    const FileStatus judged = JudgeOutputTarget(path);
    if (!judged.ok()) {
        // "it is a pipe, not a regular file", not "'m.jsonl' is a pipe, ...".
        why = judged.reason;
        const std::string named = "'" + path + "' ";
        if (why.compare(0, named.size(), named) == 0) why.replace(0, named.size(), "it ");
        return -1;
    }
    struct stat named {};
    if (lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode) && unlink(path.c_str()) != 0 &&
        errno != ENOENT) {
        why = std::string("cannot replace the link: ") + std::strerror(errno);
        return -1;
    }
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == ELOOP) return -2;  // a link put there meanwhile
        why = std::strerror(errno);
        return -1;
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(fd);
        return -2;  // something else put there meanwhile: judged again
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &lock) != 0) {
        const int error = errno;
        close(fd);
        why = error == EAGAIN || error == EACCES ? "in use by another run" : std::strerror(error);
        return -1;
    }
    // Locked, but perhaps a file another run has just replaced: the name must lead to it.
    if (lstat(path.c_str(), &named) != 0 || !SameFile(named, opened)) {
        close(fd);
        return -2;
    }
    if (ftruncate(fd, 0) != 0) {
        why = std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::optional<std::string> WhyManifestClashes(const std::string& manifest,
                                              const std::vector<RunFile>& files) {
    namespace fs = std::filesystem;
    struct stat manifestInfo {};
    const bool exists = stat(manifest.c_str(), &manifestInfo) == 0;
    const fs::path name = fs::path(manifest).filename();
    std::optional<fs::path> key;
    for (const RunFile& file : files) {
        struct stat info {};
        bool same = exists && stat(file.path.c_str(), &info) == 0 && SameFile(info, manifestInfo);
        // Names compared in full only where the last parts agree (or a link may hide one).
        if (!same && fs::path(file.path).filename() == name) {
            if (!key) key = PathKey(manifest);
            same = PathKey(file.path) == *key;
        }
        if (same)
            return "--manifest " + manifest + " is " + file.role +
                   "; give the manifest a name of its own";
    }
    return std::nullopt;
}

bool HeldByAnotherRun(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    close(fd);
    return held;
}

std::unique_ptr<ManifestWriter> ManifestWriter::Open(const std::string& path, std::string& why) {
    const auto failure = [&](const std::string& reason) {
        why = "cannot write the manifest " + path + ": " + reason;
        return nullptr;
    };
    if (HoldsNul(path)) return failure(kEmbeddedNul);
    // Its folder is made as -o DIR/ is (shard manifests usually go beside the data files).
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    std::string reason = "its name keeps changing";
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        const int fd = TakeManifest(path, reason);
        if (fd >= 0) return std::unique_ptr<ManifestWriter>(new ManifestWriter(fd, path));
        if (fd == -1) break;
    }
    return failure(reason);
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
