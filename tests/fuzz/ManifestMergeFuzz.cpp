// The merge of manifests on arbitrary bytes: the input is cut at each 0x1e byte (which no
// manifest line holds) into up to four manifest files. The merge must give exactly what a
// plain reading of the files gives: the entries' lines, one per input (the last read wins),
// in the order of the inputs' bytes, each whole; counts, seconds, duplicates and problems
// that agree with them.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "library/ManifestMerge.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

constexpr size_t kMostFiles = 4;

// The manifests as files that live in memory only (memfd), named by /proc/self/fd paths,
// made once per process and rewritten for every input.
class Scratch {
  public:
    Scratch() {
        for (int& fd : m_fds) {
            fd = memfd_create("fuzz-manifest", 0);
            Require(fd >= 0);
        }
    }
    ~Scratch() {
        for (const int fd : m_fds) close(fd);
    }
    std::string Path(size_t i) const { return "/proc/self/fd/" + std::to_string(m_fds[i]); }
    void Write(size_t i, std::string_view bytes) const {
        Require(ftruncate(m_fds[i], 0) == 0);
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n =
                pwrite(m_fds[i], bytes.data() + done, bytes.size() - done, off_t(done));
            Require(n > 0);
            done += size_t(n);
        }
    }

  private:
    int m_fds[kMostFiles];
};

struct Line {
    std::string key;
    std::string text;  // with its newline
    ManifestLineSummary summary;
};

struct Reading {
    std::vector<Line> entries;  // in the order read
    size_t problems = 0;
};

// The files read line by line, without the merge.
void ReadPlainly(std::string_view bytes, Reading& reading) {
    size_t at = 0;
    for (;;) {
        const size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) {
            if (at < bytes.size()) ++reading.problems;  // cut short
            return;
        }
        const std::string_view line = bytes.substr(at, end - at);
        const auto summary =
            line.size() <= kLongestManifestLine ? ReadManifestLine(line) : std::nullopt;
        if (summary)
            reading.entries.push_back({summary->key, std::string(line) + '\n', *summary});
        else
            ++reading.problems;
        at = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Scratch scratch;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> paths;
    Reading reading;
    for (size_t at = 0; paths.size() < kMostFiles;) {
        size_t end = bytes.find('\x1e', at);
        if (end == std::string_view::npos || paths.size() + 1 == kMostFiles) end = bytes.size();
        const std::string_view file = bytes.substr(at, end - at);
        scratch.Write(paths.size(), file);
        paths.push_back(scratch.Path(paths.size()));
        ReadPlainly(file, reading);
        if (end == bytes.size()) break;
        at = end + 1;
    }

    std::string merged;
    const MergedManifest result = MergeManifests(paths, [&](std::string_view line) {
        merged.append(line);
        return true;
    });

    // The last line read of each input, by the inputs' bytes.
    std::map<std::string, const Line*> last;
    std::map<std::string, size_t> lines;
    for (const Line& line : reading.entries) {
        last[line.key] = &line;
        ++lines[line.key];
    }
    std::string expected;
    ManifestCounts counts;
    double seconds = 0;
    size_t duplicated = 0;
    for (const auto& [key, line] : last) {
        expected += line->text;
        counts.Add(line->summary.status);
        seconds += line->summary.seconds;
        if (lines[key] > 1) ++duplicated;
    }
    Require(!result.writeFailed);
    Require(merged == expected);
    Require(result.counts.ok == counts.ok && result.counts.failed == counts.failed &&
            result.counts.skipped == counts.skipped &&
            result.counts.withoutSound == counts.withoutSound);
    Require(result.seconds == seconds);
    Require(result.failures.size() == counts.failed);
    Require(std::is_sorted(result.failures.begin(), result.failures.end()));
    Require(result.duplicated.size() == duplicated);
    Require(result.problems.size() == reading.problems);
    return 0;
}
