#include "ManifestMerge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "hostkit/Utf8Text.h"

namespace {

using Json = nlohmann::json;

// Where a line lies, and what the merge needs of it.
struct Indexed {
    std::string key;
    uint32_t file;
    uint64_t offset;
    uint32_t length;  // with the newline
    ManifestStatus status;
    double seconds;
    std::string failure;  // "INPUT: ERROR" for a failed entry, empty otherwise
    std::string input;    // as shown, kept only for the duplicates' warning
};

std::optional<ManifestStatus> StatusNamed(const std::string& name) {
    for (const auto status : {ManifestStatus::ok, ManifestStatus::failed, ManifestStatus::skipped,
                              ManifestStatus::no_sound})
        if (name == StatusName(status)) return status;
    return std::nullopt;
}

// A number member that, where not null, is finite and from 0 to `most`.
bool FiniteFromZero(const Json& json, const char* name, double most, double* value = nullptr) {
    const auto it = json.find(name);
    if (it == json.end() || it->is_null()) return true;
    if (!it->is_number()) return false;
    const double number = *it;
    if (!std::isfinite(number) || number < 0 || number > most) return false;
    if (value) *value = number;
    return true;
}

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

// The manifests' descriptors, opened as needed and kept (within the descriptors a process
// may have) for reading the lines again.
class ManifestFiles {
  public:
    explicit ManifestFiles(const std::vector<std::string>& paths)
        : m_paths(paths), m_fds(paths.size(), -1) {}
    ~ManifestFiles() {
        for (const int fd : m_fds)
            if (fd >= 0) close(fd);
    }

    // -1 (errno set) when it cannot be opened as a regular file.
    int Open(size_t file) {
        if (m_fds[file] >= 0) return m_fds[file];
        int fd = OpenRegular(m_paths[file]);
        if (fd < 0 && errno == EMFILE) {  // too many at once: the others are closed
            for (auto& other : m_fds)
                if (other >= 0) close(std::exchange(other, -1));
            fd = OpenRegular(m_paths[file]);
        }
        return m_fds[file] = fd;
    }

  private:
    static int OpenRegular(const std::string& path) {
        // Without waiting: a pipe put at the name would wait for a writer for ever.
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat info {};
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            close(fd);
            errno = EINVAL;
            return -1;
        }
        return fd;
    }

    const std::vector<std::string>& m_paths;
    std::vector<int> m_fds;
};

// Indexes one manifest's lines.
void IndexManifest(ManifestFiles& files, uint32_t file, const std::string& path,
                   std::vector<Indexed>& index, MergedManifest& merged) {
    const int fd = files.Open(file);
    if (fd < 0) {
        merged.problems.push_back("cannot read " + path + ": " +
                                  (errno == EINVAL ? "not a regular file" : std::strerror(errno)));
        return;
    }
    std::string line;
    uint64_t offset = 0, lineStart = 0;
    size_t number = 1;
    bool tooLong = false;
    char buffer[65536];
    const auto problem = [&](const std::string& what) {
        merged.problems.push_back(path + ": line " + std::to_string(number) + what);
    };
    for (;;) {
        const ssize_t got = pread(fd, buffer, sizeof buffer, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            merged.problems.push_back("cannot read " + path + ": " + std::strerror(errno));
            return;
        }
        if (got == 0) break;
        std::string_view bytes(buffer, size_t(got));
        offset += uint64_t(got);
        while (!bytes.empty()) {
            const size_t end = bytes.find('\n');
            const std::string_view piece = bytes.substr(0, end);
            if (!tooLong && line.size() + piece.size() <= kLongestManifestLine) {
                line.append(piece);
            } else {
                tooLong = true;
                line.clear();
            }
            if (end == std::string_view::npos) break;
            bytes.remove_prefix(end + 1);
            const uint64_t next = offset - bytes.size();
            const auto summary = tooLong ? std::nullopt : ReadManifestLine(line);
            if (!summary) {
                problem(" is not a manifest entry; left out");
            } else {
                Indexed entry{summary->key,
                              file,
                              lineStart,
                              uint32_t(next - lineStart),
                              summary->status,
                              summary->seconds,
                              summary->status == ManifestStatus::failed
                                  ? summary->input + ": " + summary->error
                                  : std::string(),
                              summary->key == summary->input ? std::string() : summary->input};
                index.push_back(std::move(entry));
            }
            line.clear();
            tooLong = false;
            lineStart = next;
            ++number;
        }
    }
    if (lineStart < offset) problem(" is cut short; left out");
}

}  // namespace

std::optional<ManifestLineSummary> ReadManifestLine(std::string_view line) {
    if (line.size() > kLongestManifestLine) return std::nullopt;
    const Json json = Json::parse(line, nullptr, false);
    if (!json.is_object() || !json.contains("input") || !json["input"].is_string() ||
        !json.contains("status") || !json["status"].is_string())
        return std::nullopt;
    const auto status = StatusNamed(json["status"]);
    ManifestLineSummary summary;
    if (!status || !FiniteFromZero(json, "seconds", kLongestEntrySeconds, &summary.seconds) ||
        !FiniteFromZero(json, "tempo", HUGE_VAL) || !FiniteFromZero(json, "duration", HUGE_VAL))
        return std::nullopt;
    summary.status = *status;
    summary.input = json["input"];
    summary.key = summary.input;
    if (const auto bytes = json.find("input_bytes"); bytes != json.end() && !bytes->is_null()) {
        const auto key = bytes->is_string() ? FromHex(*bytes) : std::nullopt;
        if (!key) return std::nullopt;
        summary.key = *key;
    }
    if (json.contains("error") && json["error"].is_string()) summary.error = json["error"];
    return summary;
}

MergedManifest MergeManifests(const std::vector<std::string>& paths,
                              const std::function<bool(std::string_view)>& write) {
    MergedManifest merged;
    ManifestFiles files(paths);
    std::vector<Indexed> index;
    for (size_t file = 0; file < paths.size(); ++file)
        IndexManifest(files, uint32_t(file), paths[file], index, merged);
    // By input, and for one input in the order read, so that the last read comes last.
    std::stable_sort(index.begin(), index.end(),
                     [](const Indexed& a, const Indexed& b) { return a.key < b.key; });
    std::string line;
    for (size_t i = 0; i < index.size(); ++i) {
        const Indexed& entry = index[i];
        if (i + 1 < index.size() && index[i + 1].key == entry.key) {
            if (i == 0 || index[i - 1].key != entry.key)
                merged.duplicated.push_back(entry.input.empty() ? entry.key : entry.input);
            continue;
        }
        merged.counts.Add(entry.status);
        merged.seconds += entry.seconds;
        if (!entry.failure.empty()) merged.failures.push_back(entry.failure);
        if (merged.writeFailed) continue;
        // The line again, as it was read (a manifest changed meanwhile is a problem).
        line.resize(entry.length);
        const int fd = files.Open(entry.file);
        const bool read = fd >= 0 && pread(fd, line.data(), line.size(), off_t(entry.offset)) ==
                                         ssize_t(line.size());
        const auto again = read && line.back() == '\n'
                               ? ReadManifestLine(std::string_view(line).substr(0, line.size() - 1))
                               : std::nullopt;
        if (!again || again->key != entry.key) {
            merged.problems.push_back(paths[entry.file] + " changed while it was merged");
            continue;
        }
        if (!write(line)) merged.writeFailed = true;
    }
    std::sort(merged.failures.begin(), merged.failures.end());
    return merged;
}
