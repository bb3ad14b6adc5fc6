#include "datastore/StaleTempFiles.h"

#include <cstdlib>
#include <cstring>
#include <system_error>

#include "datastore/FileSystemPath.h"
#include "datastore/ProcessLiveness.h"

namespace {

// Reads "<pid>-<n>" at text; the pid, or 0 when the text is not that. `end` is left after it.
long ReadPidAndCounter(const char* text, const char*& end) {
    char* after = nullptr;
    const long pid = std::strtol(text, &after, 10);
    if (after == text || *after != '-' || pid <= 0) return 0;
    const char* counter = after + 1;
    std::strtoul(counter, &after, 10);
    if (after == counter) return 0;
    end = after;
    return pid;
}

// The pid of a temporary name for base, or 0 when the name is not one. A writer's own
// temporary file for a temporary name (".<temporary name>.tmp-<pid>-<n>") counts as the
// outer writer's.
long WriterOf(const std::string& name, const std::string& base) {
    for (const std::string& prefix : {"." + base + ".tmp-", ".." + base + ".tmp-"}) {
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const char* end = nullptr;
        const long pid = ReadPidAndCounter(name.c_str() + prefix.size(), end);
        if (pid == 0) continue;
        const bool nested = prefix[1] == '.';
        if (!nested && *end == '\0') return pid;
        static const char kInner[] = ".tmp-";
        if (nested && std::strncmp(end, kInner, sizeof kInner - 1) == 0) {
            const char* innerEnd = nullptr;
            if (ReadPidAndCounter(end + sizeof kInner - 1, innerEnd) != 0 && *innerEnd == '\0')
                return pid;
        }
    }
    return 0;
}

}  // namespace

std::string TempFileName(const std::string& base, long pid, unsigned n) {
    return "." + base + ".tmp-" + std::to_string(pid) + "-" + std::to_string(n);
}

void RemoveStaleTempFiles(const std::filesystem::path& dir, const std::string& base) noexcept {
    try {
        std::error_code error;
        const std::filesystem::path where = dir.empty() ? std::filesystem::path(".") : dir;
        std::string name;
        for (std::filesystem::directory_iterator it(where, error), end; !error && it != end;
             it.increment(error)) {
            // A name without a host form is no temporary name of ours.
            if (!HostPathOf(it->path().filename(), name)) continue;
            const long pid = WriterOf(name, base);
            if (pid != 0 && ProcessIsGone(pid)) {
                std::error_code ignored;
                std::filesystem::remove(it->path(), ignored);
            }
        }
    } catch (...) {
        // Clearing up is a courtesy: memory running short stops it, nothing else.
    }
}
