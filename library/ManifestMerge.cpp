/*
 * Merges manifests in two passes over their lines. The first checks each line and adds an index
 * entry for it to a sorter, which moves its entries to temporary files when they reach the memory
 * bound. The second drains the entries in order of input, holds back the last one read for each
 * input, and copies its line from the manifest to the caller's callback. Trouble with one manifest
 * or line is recorded as text and the rest goes on, but a failing temporary file ends the merge.
 */
#include "ManifestMerge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "hostkit/Utf8Text.h"

namespace {

using Json = nlohmann::json;

// Where a line lies, and what the merge needs of it.
struct Indexed {
    // Both the sort key and what makes two lines entries of one input.
    std::string key;
    uint64_t sequence;  // the order read, across all manifests
    uint32_t file;
    uint64_t offset;
    uint32_t length;  // with the newline
    ManifestStatus status;
    double seconds;
    std::string failure;  // "INPUT: ERROR" for a failed entry, empty otherwise
    std::string input;    // as shown, kept only for the duplicates' warning
};

// The inverse of StatusName, which it calls so that the spellings stay in one place. A status
// missing from this list makes its lines count as no entry.
std::optional<ManifestStatus> StatusNamed(const std::string& name) {
    for (const auto status : {ManifestStatus::ok, ManifestStatus::failed, ManifestStatus::skipped,
                              ManifestStatus::no_sound})
        if (name == StatusName(status)) return status;
    return std::nullopt;
}

// A number member that, where not null, is finite and from 0 to `most`.
bool FiniteFromZero(const Json& json, const char* name, double most, double* value = nullptr) {
    const auto it = json.find(name);
    // An absent or null member passes and leaves `value` as it was, so the caller's default
    // stands.
    if (it == json.end() || it->is_null()) return true;
    if (!it->is_number()) return false;
    const double number = *it;
    if (!std::isfinite(number) || number < 0 || number > most) return false;
    if (value) *value = number;
    return true;
}

// The manifests' descriptors, opened as needed and kept (within the descriptors a process
// may have) for reading the lines again.
class ManifestFiles {
  public:
    // Holds a reference to the paths, so the vector must outlive this object.
    explicit ManifestFiles(const std::vector<std::string>& paths)
        : m_paths(paths), m_fds(paths.size(), -1) {}
    ~ManifestFiles() {
        for (const int fd : m_fds)
            if (fd >= 0) close(fd);
    }

    // -1 (errno set) when it cannot be opened as a regular file.
    int Open(size_t file) {
        if (m_fds[file] >= 0) return m_fds[file];
        // Within a bound, so that descriptors stay for the sort's temporary files.
        constexpr size_t kMostOpen = 256;
        // At the bound all of them are closed, not just one: with 300 manifests read in turn,
        // opening the 257th closes the first 256 and the count starts again at 1. A descriptor
        // from Open is therefore good only until the next call for another file.
        if (m_open >= kMostOpen) {
            for (auto& other : m_fds)
                if (other >= 0) close(std::exchange(other, -1));
            m_open = 0;
        }
        m_fds[file] = OpenRegular(m_paths[file]);
        m_open += m_fds[file] >= 0;
        return m_fds[file];
    }

  private:
    static int OpenRegular(const std::string& path) {
        // Without waiting: a pipe put at the name would wait for a writer for ever.
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat info {};
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            close(fd);
            // Set after close, which may change errno itself; IndexManifest words EINVAL as "not a
            // regular file".
            errno = EINVAL;
            return -1;
        }
        return fd;
    }

    const std::vector<std::string>& m_paths;
    std::vector<int> m_fds;
    size_t m_open = 0;
};

// Keys compare as unsigned bytes, so "Z" comes before "a". The sequence is unique, which makes
// this a total order: entries of one input stay in the order read though std::sort is not stable.
bool Before(const Indexed& a, const Indexed& b) {
    return a.key < b.key || (a.key == b.key && a.sequence < b.sequence);
}

// The index sorted by (input, order read) within a bound on memory: entries are gathered up
// to kMergeMemory, and each full gathering is sorted and written to a temporary file (a
// run), which are merged at the end.
class IndexSorter {
  public:
    explicit IndexSorter(size_t memory) : m_memory(memory) {}
    ~IndexSorter() {
        for (FILE* run : m_runs) std::fclose(run);
    }

    // False (with the reason) when a run cannot be written.
    bool Add(Indexed entry, std::string& why) {
        // An estimate of the entry's memory: the struct and its text, without allocator overhead
        // or the vector's spare capacity.
        m_bytes += sizeof entry + entry.key.size() + entry.failure.size() + entry.input.size();
        m_chunk.push_back(std::move(entry));
        return m_bytes < m_memory || Spill(why);
    }

    // Hands every entry over in order; false (with the reason) when a run cannot be read.
    bool Drain(const std::function<void(Indexed&)>& take, std::string& why) {
        // Everything fitted in memory, so no temporary file is needed.
        if (m_runs.empty()) {
            std::sort(m_chunk.begin(), m_chunk.end(), Before);
            for (auto& entry : m_chunk) take(entry);
            return true;
        }
        // The remaining entries become a last run, so that the merge below has only runs to draw
        // from.
        if (!m_chunk.empty() && !Spill(why)) return false;
        // The next entry of each run, the least first.
        std::vector<Indexed> heads(m_runs.size());
        // The standard heap keeps its greatest element on top; with the comparison turned round,
        // that is the run whose head comes first.
        const auto later = [&](size_t a, size_t b) { return Before(heads[b], heads[a]); };
        std::vector<size_t> heap;
        for (size_t run = 0; run < m_runs.size(); ++run) {
            std::rewind(m_runs[run]);
            if (ReadEntry(m_runs[run], heads[run])) heap.push_back(run);
        }
        std::make_heap(heap.begin(), heap.end(), later);
        while (!heap.empty()) {
            // Moves the least run's number to the back of `heap` without removing it. Its head is
            // changed only while it lies outside the heap part, since a change inside would break
            // the heap's order.
            std::pop_heap(heap.begin(), heap.end(), later);
            const size_t run = heap.back();
            // `take` may move the entry's contents out, as the next read fills every field anew.
            take(heads[run]);
            if (ReadEntry(m_runs[run], heads[run])) {
                std::push_heap(heap.begin(), heap.end(), later);
            } else {
                heap.pop_back();
                // ReadEntry fails at the end of a run as well as on an error; only the error stops
                // the merge.
                if (std::ferror(m_runs[run])) {
                    why = "cannot read back the merge's temporary file";
                    return false;
                }
            }
        }
        return true;
    }

  private:
    template <typename T>
    static bool Put(FILE* file, const T& value) {
        return std::fwrite(&value, sizeof value, 1, file) == 1;
    }
    // Overload resolution prefers this one for strings; the template would write the string
    // object's own bytes, pointer included. The text follows its 32-bit length, which suffices
    // because the texts come from lines of at most kLongestManifestLine.
    static bool Put(FILE* file, const std::string& text) {
        return Put(file, uint32_t(text.size())) &&
               std::fwrite(text.data(), 1, text.size(), file) == text.size();
    }
    template <typename T>
    static bool Get(FILE* file, T& value) {
        return std::fread(&value, sizeof value, 1, file) == 1;
    }
    static bool Get(FILE* file, std::string& text) {
        uint32_t size = 0;
        if (!Get(file, size)) return false;
        text.resize(size);
        return std::fread(text.data(), 1, size, file) == size;
    }
    // The fields must be read in the order Spill writes them. They are in the machine's own
    // representation, which is enough for a file that only this process reads.
    static bool ReadEntry(FILE* file, Indexed& entry) {
        return Get(file, entry.key) && Get(file, entry.sequence) && Get(file, entry.file) &&
               Get(file, entry.offset) && Get(file, entry.length) && Get(file, entry.status) &&
               Get(file, entry.seconds) && Get(file, entry.failure) && Get(file, entry.input);
    }

    bool Spill(std::string& why) {
        std::sort(m_chunk.begin(), m_chunk.end(), Before);
        FILE* run = std::tmpfile();  // removed by the system whatever happens
        bool written = run != nullptr;
        for (size_t i = 0; written && i < m_chunk.size(); ++i) {
            const Indexed& e = m_chunk[i];
            written = Put(run, e.key) && Put(run, e.sequence) && Put(run, e.file) &&
                      Put(run, e.offset) && Put(run, e.length) && Put(run, e.status) &&
                      Put(run, e.seconds) && Put(run, e.failure) && Put(run, e.input);
        }
        // Stored before the check for failure, so that the destructor closes the file either way.
        if (run) m_runs.push_back(run);
        // Without a file `written` is false and fflush is not reached; given a null pointer it
        // would flush every open output stream. The flush brings out a write error that buffering
        // has delayed.
        if (!written || std::fflush(run) != 0) {
            why = std::string("cannot write the merge's temporary file: ") + std::strerror(errno);
            return false;
        }
        m_chunk.clear();
        // Clearing alone keeps the vector's capacity, which would stay allocated beside the next
        // gathering.
        m_chunk.shrink_to_fit();
        m_bytes = 0;
        return true;
    }

    size_t m_memory;
    std::vector<Indexed> m_chunk;
    size_t m_bytes = 0;
    std::vector<FILE*> m_runs;
};

// Indexes one manifest's lines.
bool IndexManifest(ManifestFiles& files, uint32_t file, const std::string& path, IndexSorter& index,
                   uint64_t& sequence, MergedManifest& merged) {
    const int fd = files.Open(file);
    if (fd < 0) {
        merged.problems.push_back("cannot read " + path + ": " +
                                  (errno == EINVAL ? "not a regular file" : std::strerror(errno)));
        // True although nothing was read: the other manifests are still merged. False is kept for
        // a failure of the index itself.
        return true;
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
            return true;
        }
        if (got == 0) break;
        std::string_view bytes(buffer, size_t(got));
        offset += uint64_t(got);
        while (!bytes.empty()) {
            const size_t end = bytes.find('\n');
            const std::string_view piece = bytes.substr(0, end);
            // A line may span several buffers, so its pieces are gathered here. Once it passes the
            // limit its text is dropped and the rest skipped up to the newline, which bounds the
            // memory even for a file without newlines.
            if (!tooLong && line.size() + piece.size() <= kLongestManifestLine) {
                line.append(piece);
            } else {
                tooLong = true;
                line.clear();
            }
            if (end == std::string_view::npos) break;
            bytes.remove_prefix(end + 1);
            // `offset` is already past the whole buffer, so the unread rest is taken off. With 100
            // bytes read from the start and a newline at index 39, 60 bytes remain: the next line
            // starts at 40, and this one is 40 long with its newline.
            const uint64_t next = offset - bytes.size();
            const auto summary = tooLong ? std::nullopt : ReadManifestLine(line);
            if (!summary) {
                problem(" is not a manifest entry; left out");
            } else {
                // The sequence advances only for accepted lines. The shown input is left empty
                // when it equals the key, so that the index does not hold the same text twice.
                Indexed entry{summary->key,
                              sequence++,
                              file,
                              lineStart,
                              uint32_t(next - lineStart),
                              summary->status,
                              summary->seconds,
                              summary->status == ManifestStatus::failed
                                  ? summary->input + ": " + summary->error
                                  : std::string(),
                              summary->key == summary->input ? std::string() : summary->input};
                std::string why;
                if (!index.Add(std::move(entry), why)) {
                    merged.problems.push_back(why);
                    return false;
                }
            }
            line.clear();
            tooLong = false;
            lineStart = next;
            ++number;
        }
    }
    // Bytes after the last newline are no finished line, even if they would parse as an entry.
    if (lineStart < offset) problem(" is cut short; left out");
    return true;
}

}  // namespace

std::optional<ManifestLineSummary> ReadManifestLine(std::string_view line) {
    if (line.size() > kLongestManifestLine) return std::nullopt;
    // Parsing without exceptions gives a discarded value for malformed text, which then fails the
    // is_object test.
    const Json json = Json::parse(line, nullptr, false);
    if (!json.is_object() || !json.contains("input") || !json["input"].is_string() ||
        !json.contains("status") || !json["status"].is_string())
        return std::nullopt;
    const auto status = StatusNamed(json["status"]);
    ManifestLineSummary summary;
    // HUGE_VAL sets no upper limit of its own for tempo and duration; they need only be finite and
    // not negative.
    if (!status || !FiniteFromZero(json, "seconds", kLongestEntrySeconds, &summary.seconds) ||
        !FiniteFromZero(json, "tempo", HUGE_VAL) || !FiniteFromZero(json, "duration", HUGE_VAL))
        return std::nullopt;
    summary.status = *status;
    summary.input = json["input"];
    // The shown input serves as the key unless "input_bytes" gives the exact bytes. Two paths that
    // differ only in invalid UTF-8 can look alike in "input", and are told apart by those bytes.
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
                              const std::function<bool(std::string_view)>& write, size_t memory) {
    MergedManifest merged;
    ManifestFiles files(paths);
    IndexSorter index(memory);
    // One counter runs through all manifests, so for an input found in several, the manifest later
    // in `paths` wins.
    uint64_t sequence = 0;
    for (size_t file = 0; file < paths.size(); ++file)
        if (!IndexManifest(files, uint32_t(file), paths[file], index, sequence, merged))
            return merged;
    std::string line;
    // In order of input, and for one input in the order read: each entry is kept once the
    // next is another input's.
    std::optional<Indexed> held;
    // Set once the held input has been named as duplicated, so that three lines for it still name
    // it once.
    bool heldTwice = false;
    // The totals come from the index, so they go on adding up after `write` has refused a line;
    // only the copying stops.
    const auto keep = [&](const Indexed& entry) {
        merged.counts.Add(entry.status);
        merged.seconds += entry.seconds;
        if (!entry.failure.empty()) merged.failures.push_back(entry.failure);
        if (merged.writeFailed) return;
        // The line again, as it was read (a manifest changed meanwhile is a problem).
        line.resize(entry.length);
        const int fd = files.Open(entry.file);
        const bool read = fd >= 0 && pread(fd, line.data(), line.size(), off_t(entry.offset)) ==
                                         ssize_t(line.size());
        // The line must still end in a newline, read as an entry and have the same key, or the
        // offset no longer points at what was indexed.
        const auto again = read && line.back() == '\n'
                               ? ReadManifestLine(std::string_view(line).substr(0, line.size() - 1))
                               : std::nullopt;
        if (!again || again->key != entry.key) {
            merged.problems.push_back(paths[entry.file] + " changed while it was merged");
            return;
        }
        if (!write(line)) merged.writeFailed = true;
    };
    std::string why;
    const bool drained = index.Drain(
        [&](Indexed& entry) {
            // For lines a, b, a the entries arrive as a (0), a (2), b (1). The second a replaces
            // the first and a is named as duplicated; b then causes a's later line to be written,
            // and is itself held until the end.
            if (held && held->key == entry.key) {
                if (!heldTwice)
                    merged.duplicated.push_back(held->input.empty() ? held->key : held->input);
                heldTwice = true;
            } else {
                if (held) keep(*held);
                heldTwice = false;
            }
            held = std::move(entry);
        },
        why);
    if (!drained) {
        merged.problems.push_back(why);
        // The held entry is not written here, because a later line for its input may be among
        // those not read back.
        return merged;
    }
    if (held) keep(*held);
    // The entries came in order of key, which can differ from the order of the finished texts:
    // input "a" precedes "a b", but "a b: ..." sorts before "a: ..." since a space is less than a
    // colon.
    std::sort(merged.failures.begin(), merged.failures.end());
    return merged;
}
